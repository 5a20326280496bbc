/*
 * Builds the names that stand for a uid: decimal digits for one kind, joined package names and a
 * hex certificate digest for the other. append fills the front of the buffer and counts;
 * finishApplicationName runs last, since it places the digest by that count.
 */
#include "morrowgate/Identity.h"

#include <string.h>

#include "morrowgate/HexDigit.h"

namespace morrowgate::identity {

size_t writeSystemName(uint32_t uid, char (&name)[kSystemNameSize]) {
    // A lookup formats one on every system-uid request; snprintf would cost more than the hash.
    char reversed[kSystemNameSize - 1];
    // Digits come lowest first, so 1000 is stored as 0001 and copied back reversed; uid 0 still
    // yields one digit.
    size_t count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + uid % 10);
        uid /= 10;
    } while (uid != 0);
    for (size_t i = 0; i < count; ++i) name[i] = reversed[count - 1 - i];
    name[count] = '\0';
    return count;
}

void writeLowerHex(const uint8_t* bytes, size_t count, char* out) {
    for (size_t i = 0; i < count; ++i) {
        out[2 * i] = kLowerHexDigits[bytes[i] >> 4];
        out[2 * i + 1] = kLowerHexDigits[bytes[i] & 0x0F];
    }
}

void PackageString::append(const char* utf8) {
    const size_t part = strlen(utf8);
    // After one misfit the count stays above 255, so no later, shorter name is copied either.
    if (mLength + part <= kMaxPackageStringLength) {
        memcpy(mName + mLength, utf8, part);
    }
    mLength += part;
}

NameResult finishApplicationName(const PackageString& packages, const uint8_t* certificate,
                                 char (&name)[kApplicationNameSize]) {
    const size_t length = packages.length();
    // Must precede the digest write: at 255 the digest ends at 295, still inside the 297-byte
    // buffer.
    if (!isAcceptedPackageStringLength(length)) {
        return {NameFault::PackageStringLength, length};
    }
    writeLowerHex(certificate, kCertificateDigestSize, name + length);
    const size_t nameLength = length + 2 * kCertificateDigestSize;
    name[nameLength] = '\0';
    return {NameFault::None, nameLength};
}

}  // namespace morrowgate::identity
