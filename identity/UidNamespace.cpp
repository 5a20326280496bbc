// The namespace of derived uid identities, fixed by the build.

#include "morrowgate/UidNamespace.h"

#include <stddef.h>
#include <stdint.h>

#include "UuidText.h"
#include "morrowgate/HexDigit.h"

// The build passes the text form, 8-4-4-4-12 hexadecimal digits: cmake/UidNamespace.cmake and
// Android.bp hold the value, the one the secure-world side uses.
#ifndef MORROWGATE_UID_NAMESPACE
#error "MORROWGATE_UID_NAMESPACE is not defined; cmake/UidNamespace.cmake and Android.bp set it"
#endif

namespace {

namespace uuidtext = morrowgate::uuidtext;
using morrowgate::hexDigitValue;

constexpr char kText[] = MORROWGATE_UID_NAMESPACE;
constexpr size_t kTextLength = sizeof(kText) - 1;

constexpr bool isUuidText(const char* text, size_t length) {
    if (length != uuidtext::kLength) return false;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool ok = uuidtext::isDashOffset(i) ? c == '-' : hexDigitValue(c) >= 0;
        if (!ok) return false;
    }
    return true;
}

static_assert(isUuidText(kText, kTextLength),
              "MORROWGATE_UID_NAMESPACE must be a UUID given as 8-4-4-4-12 hexadecimal digits, "
              "for example \"01234567-89AB-CDEF-0123-456789ABCDEF\"");

constexpr TEEC_UUID parseUuidText(const char* text, size_t length) {
    if (!isUuidText(text, length)) return TEEC_UUID{};  // the static_assert above has said why
    uint8_t bytes[uuidtext::kByteCount] = {};
    for (size_t i = 0; i < uuidtext::kByteCount; ++i) {
        const size_t at = uuidtext::kByteOffsets[i];
        bytes[i] = static_cast<uint8_t>(hexDigitValue(static_cast<unsigned char>(text[at])) * 16 +
                                        hexDigitValue(static_cast<unsigned char>(text[at + 1])));
    }
    return uuidtext::fromTextOrder(bytes);
}

constexpr TEEC_UUID kNamespace = parseUuidText(kText, kTextLength);

}  // namespace

const TEEC_UUID UID_NAMESPACE = kNamespace;
