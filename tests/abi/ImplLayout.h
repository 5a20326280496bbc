// The layout of UIDLookupListener::Impl as this compiler and C library give it: its size, its
// alignment and each member's offset and size, one record line each, as abi/ keeps them. Hosts
// allocate Impl themselves (std::make_shared), so all of that is part of the library's ABI.
// Nothing here constructs an Impl or calls the library.
#pragma once

#include <stddef.h>

#include <algorithm>
#include <string>
#include <vector>

#include "UIDLookupListener.h"

namespace morrowgate::testing {

// What the layout depends on: the processor, the C library (pthread types) and the C++ library
// (std::shared_ptr, std::atomic). A device's is aarch64-bionic-libc++.
inline std::string implLayoutTarget() {
    std::string target =
#if defined(__aarch64__)
            "aarch64";
#elif defined(__x86_64__)
            "x86_64";
#else
            "other";
#endif
#if defined(__BIONIC__)
    target += "-bionic";
#elif defined(__GLIBC__)
    target += "-glibc";
#endif
#if defined(_LIBCPP_VERSION)
    target += "-libc++";
#elif defined(__GLIBCXX__)
    target += "-libstdc++";
#endif
    return target;
}

struct ImplMember {
    const char* name;
    size_t offset;
    size_t size;
    size_t alignment;
};

// Impl is not standard-layout (the stop handshake holds a reference), where offsetof is only
// conditionally supported; GCC and Clang support it for a class without virtual bases.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
using ListenerImpl = UIDLookupListener::Impl;
// clang-format off
#define MORROWGATE_IMPL_MEMBER(name) \
    ImplMember{#name, offsetof(ListenerImpl, name), sizeof(ListenerImpl::name), \
               alignof(decltype(ListenerImpl::name))}
// clang-format on

// Every data member of Impl, in declaration order. A member added to Impl is added here too;
// implLayoutGaps() notices one that is not.
inline std::vector<ImplMember> implMembers() {
    // clang-format off
    return {
            MORROWGATE_IMPL_MEMBER(mHandle),
            MORROWGATE_IMPL_MEMBER(mRunning),
            MORROWGATE_IMPL_MEMBER(mThread),
            MORROWGATE_IMPL_MEMBER(mNotificationLock),
            MORROWGATE_IMPL_MEMBER(mGetAppInfo),
            MORROWGATE_IMPL_MEMBER(mThreadStarted),
            MORROWGATE_IMPL_MEMBER(mLockInitialised),
            MORROWGATE_IMPL_MEMBER(mWaitForService),
            MORROWGATE_IMPL_MEMBER(mStopHandshake),
            MORROWGATE_IMPL_MEMBER(mServiceDeadlineMs),
            MORROWGATE_IMPL_MEMBER(mAppInfoWorker),
    };
    // clang-format on
}
#undef MORROWGATE_IMPL_MEMBER
#pragma GCC diagnostic pop

// The record lines of this target: "<target> size <n>", "<target> alignment <n>", then
// "<target> member <name> <offset> <size>" for each member.
inline std::vector<std::string> implLayoutRecord() {
    const std::string target = implLayoutTarget();
    std::vector<std::string> lines = {
            target + " size " + std::to_string(sizeof(ListenerImpl)),
            target + " alignment " + std::to_string(alignof(ListenerImpl)),
    };
    for (const ImplMember& member : implMembers()) {
        lines.push_back(target + " member " + member.name + " " + std::to_string(member.offset) +
                        " " + std::to_string(member.size));
    }
    return lines;
}

// Stretches of Impl that no listed member covers and that padding cannot explain: a gap before a
// member at least as large as its alignment, or a tail at least as large as Impl's. Each is
// where a member is missing from implMembers().
inline std::vector<std::string> implLayoutGaps() {
    std::vector<ImplMember> members = implMembers();
    std::sort(members.begin(), members.end(),
              [](const ImplMember& a, const ImplMember& b) { return a.offset < b.offset; });
    std::vector<std::string> gaps;
    size_t end = 0;
    for (const ImplMember& member : members) {
        if (member.offset >= end + member.alignment) {
            gaps.push_back("bytes " + std::to_string(end) + " to " + std::to_string(member.offset) +
                           ", before " + member.name);
        }
        end = std::max(end, member.offset + member.size);
    }
    if (sizeof(ListenerImpl) >= end + alignof(ListenerImpl)) {
        gaps.push_back("bytes " + std::to_string(end) + " to " +
                       std::to_string(sizeof(ListenerImpl)) + ", at the end");
    }
    return gaps;
}

}  // namespace morrowgate::testing
