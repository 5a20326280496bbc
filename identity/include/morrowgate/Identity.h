// Who a uid is, as the listener names it: the uid ranges, and the name whose hash is the uid's
// UUID. It needs only the C and C++ libraries, so the offline tool builds the very same names.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace morrowgate::identity {

constexpr uint32_t kLastSystemUid = 9999;
constexpr uint32_t kFirstApplicationUid = kLastSystemUid + 1;
constexpr uint32_t kFirstRefusedUid = 20000;

// The client-app-info service reports the SHA-1 digest of the app's signing certificate.
constexpr size_t kCertificateDigestSize = 20;
constexpr size_t kMinPackageStringLength = 1;
constexpr size_t kMaxPackageStringLength = 255;

// Buffers the names are built in. A decimal uid: at most 10 digits and a terminator. An
// application name: the longest package string, 40 hex digits and room for a terminator.
constexpr size_t kSystemNameSize = 11;
constexpr size_t kApplicationNameSize = kMaxPackageStringLength + 2 * kCertificateDigestSize + 2;
// A UUID's text: 36 characters and the NUL.
constexpr size_t kUuidTextSize = 37;

enum class UidKind { System, Application, Refused };

constexpr UidKind uidKind(uint32_t uid) {
    if (uid <= kLastSystemUid) return UidKind::System;
    if (uid < kFirstRefusedUid) return UidKind::Application;
    return UidKind::Refused;
}

constexpr bool isAcceptedPackageStringLength(size_t length) {
    return length >= kMinPackageStringLength && length <= kMaxPackageStringLength;
}

// Writes the uid's decimal digits, for a system uid the bytes "%d" writes, and a terminator.
// Returns the number of digits, which is what is hashed.
size_t writeSystemName(uint32_t uid, char (&name)[kSystemNameSize]);

// Writes two lowercase hex digits per byte, in byte order; no terminator.
void writeLowerHex(const uint8_t* bytes, size_t count, char* out);

// The package names of an application, joined with no separator at the start of its name
// buffer. Each name ends at its first zero byte, as a UTF-8 string converted from the service's
// UTF-16 does. The whole length is counted even past the buffer's room for it, so that a string
// that is too long is reported with its true length; nothing is copied past that room.
class PackageString {
public:
    explicit PackageString(char (&name)[kApplicationNameSize]) : mName(name) {}

    void append(const char* utf8);
    size_t length() const { return mLength; }

private:
    char* mName;
    size_t mLength = 0;
};

// Why a client-app-info answer names no application, in the order the checks are made.
enum class NameFault { None, CertificateSize, PackageStringLength };

struct NameResult {
    NameFault fault;
    // None: the number of bytes to hash. CertificateSize: the certificate's size in bytes.
    // PackageStringLength: the package string's length in bytes.
    size_t length;
};

// The last step of buildApplicationName, once the names are joined.
NameResult finishApplicationName(const PackageString& packages, const uint8_t* certificate,
                                 char (&name)[kApplicationNameSize]);

// Builds an application's name in |name|: the package string, then the certificate digest as 40
// lowercase hex digits, terminated. The certificate's size is checked before any package name
// is looked at; |appendPackages| is then called with a PackageString to append each name to, in
// the service's order.
template <typename AppendPackages>
NameResult buildApplicationName(const uint8_t* certificate, size_t certificateSize,
                                AppendPackages&& appendPackages,
                                char (&name)[kApplicationNameSize]) {
    if (certificateSize != kCertificateDigestSize) {
        return {NameFault::CertificateSize, certificateSize};
    }
    PackageString packages(name);
    appendPackages(packages);
    return finishApplicationName(packages, certificate, name);
}

}  // namespace morrowgate::identity
