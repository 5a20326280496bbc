// Force-included into libbinder_ndk and into code built on its headers on this host: the two
// bionic spellings that glibc lacks. The NDK headers mark each call with the API level that
// introduced it, and assert through bionic's __assert(file, line, message).
#pragma once

#define __INTRODUCED_IN(api_level)

#ifdef __cplusplus
// glibc declares its own only where NDEBUG is not defined.
extern "C" void __assert_fail(const char* assertion, const char* file, unsigned int line,
                              const char* function) noexcept __attribute__((__noreturn__));

inline void __assert(const char* file, int line, const char* message) {
    __assert_fail(message, file, static_cast<unsigned>(line), "__assert");
}
#endif
