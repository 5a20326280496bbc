// The namespace of derived uid identities, fixed by the build.

#include "morrowgate/UidNamespace.h"

#include <stddef.h>

#include "morrowgate/HexDigit.h"

// The build passes the text form (8-4-4-4-12 hexadecimal digits); a build that passes nothing
// gets the value the secure-world side ships with.
#ifndef MORROWGATE_UID_NAMESPACE
#define MORROWGATE_UID_NAMESPACE "BF90145D-353A-47E1-A7DF-04616F94D779"
#endif

namespace {

constexpr char kText[] = MORROWGATE_UID_NAMESPACE;
constexpr size_t kTextLength = sizeof(kText) - 1;

constexpr bool isDashPosition(size_t i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

constexpr bool isUuidText(const char* text, size_t length) {
    if (length != 36) return false;
    for (size_t i = 0; i < length; ++i) {
        bool ok = isDashPosition(i) ? text[i] == '-'
                                    : hexDigitValue(static_cast<unsigned char>(text[i])) >= 0;
        if (!ok) return false;
    }
    return true;
}

static_assert(isUuidText(kText, kTextLength),
              "MORROWGATE_UID_NAMESPACE must be a UUID given as 8-4-4-4-12 hexadecimal digits, "
              "for example \"BF90145D-353A-47E1-A7DF-04616F94D779\"");

// The value of the `count` digits that start at text[first].
constexpr uint32_t digitsValue(const char* text, size_t first, size_t count) {
    uint32_t value = 0;
    for (size_t i = first; i < first + count; ++i) {
        int digit = hexDigitValue(static_cast<unsigned char>(text[i]));
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
}

constexpr TEEC_UUID parseUuidText(const char* text, size_t length) {
    TEEC_UUID uuid{};
    if (!isUuidText(text, length)) return uuid;  // the static_assert above has said why
    uuid.timeLow = digitsValue(text, 0, 8);
    uuid.timeMid = static_cast<uint16_t>(digitsValue(text, 9, 4));
    uuid.timeHiAndVersion = static_cast<uint16_t>(digitsValue(text, 14, 4));
    // Node bytes 0-1 are the fourth group, 2-7 the fifth, past the dash at 23.
    for (size_t i = 0; i < sizeof(uuid.clockSeqAndNode); ++i) {
        size_t first = 19 + 2 * i + (i >= 2 ? 1 : 0);
        uuid.clockSeqAndNode[i] = static_cast<uint8_t>(digitsValue(text, first, 2));
    }
    return uuid;
}

constexpr TEEC_UUID kNamespace = parseUuidText(kText, kTextLength);

}  // namespace

const TEEC_UUID UID_NAMESPACE = kNamespace;
