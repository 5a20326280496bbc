// Parses arbitrary text as a UUID. The input, NUL-terminated, is the text; the parser's view of
// it ends at the first NUL, as a C string's does.
//
// Invariants: the text is accepted exactly when it holds dashes and hex digits only, 32 digits,
// the last character being a digit; an accepted text gives the record its digits spell, which
// prints as those digits in the standard grouping and parses back to the same bytes; a refused
// text leaves the record untouched.

#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzCheck.h"
#include "Hex.h"
#include "UIDLookupListener.h"

namespace {

using morrowgate::testing::hexDigitValue;

// The 32 digit values of an acceptable text, or an empty vector.
std::vector<int> acceptedDigits(const char* text) {
    std::vector<int> digits;
    const size_t length = strlen(text);
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '-') continue;
        const int value = hexDigitValue(text[i]);
        if (value < 0 || digits.size() == 32) return {};
        digits.push_back(value);
    }
    if (digits.size() != 32 || text[length - 1] == '-') return {};
    return digits;
}

uint32_t number(const std::vector<int>& digits, size_t first, size_t count) {
    uint32_t value = 0;
    for (size_t i = first; i < first + count; ++i) value = value * 16 + digits[i];
    return value;
}

TEEC_UUID expectedRecord(const std::vector<int>& digits) {
    TEEC_UUID uuid;
    uuid.timeLow = number(digits, 0, 8);
    uuid.timeMid = static_cast<uint16_t>(number(digits, 8, 4));
    uuid.timeHiAndVersion = static_cast<uint16_t>(number(digits, 12, 4));
    for (size_t i = 0; i < 8; ++i) {
        uuid.clockSeqAndNode[i] = static_cast<uint8_t>(number(digits, 16 + 2 * i, 2));
    }
    return uuid;
}

// The canonical text of |digits|: upper case, dashes after digits 8, 12, 16 and 20.
std::vector<char> canonicalText(const std::vector<int>& digits) {
    static const char kUpper[] = "0123456789ABCDEF";
    std::vector<char> text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) text.push_back('-');
        text.push_back(kUpper[digits[i]]);
    }
    text.push_back('\0');
    return text;
}

// A record no text maps to by accident: bytes that differ from every neighbour.
TEEC_UUID sentinelRecord(uint8_t seed) {
    TEEC_UUID uuid;
    uint8_t bytes[sizeof(uuid)];
    for (size_t i = 0; i < sizeof(bytes); ++i) bytes[i] = static_cast<uint8_t>(seed + 37 * i);
    memcpy(&uuid, bytes, sizeof(uuid));
    return uuid;
}

bool sameBytes(const TEEC_UUID& a, const TEEC_UUID& b) {
    return memcmp(&a, &b, sizeof(a)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static UIDLookupListener::Impl impl;

    std::vector<char> text(data, data + size);
    text.push_back('\0');
    const std::vector<int> digits = acceptedDigits(text.data());

    const TEEC_UUID sentinel = sentinelRecord(size > 0 ? data[0] : 0);
    TEEC_UUID uuid = sentinel;
    const TEEC_Result result = impl.convert_string_to_uuid(text.data(), &uuid);
    // The parser reads the text, it must not change it.
    FUZZ_CHECK(memcmp(text.data(), data, size) == 0, "the input text was modified");

    if (digits.empty()) {
        FUZZ_CHECK(result == TEEC_ERROR_GENERIC, "refusable text gave 0x%x", result);
        FUZZ_CHECK(sameBytes(uuid, sentinel), "a refused text wrote the record");
        return 0;
    }
    FUZZ_CHECK(result == TEEC_SUCCESS, "acceptable text gave 0x%x", result);
    FUZZ_CHECK(sameBytes(uuid, expectedRecord(digits)), "the record is not the text's digits");

    char printed[37];
    memset(printed, 0x7f, sizeof(printed));
    FUZZ_CHECK(impl.convert_uuid_to_string(&uuid, printed, sizeof(printed)) == TEEC_SUCCESS,
               "printing a parsed record failed");
    const std::vector<char> canonical = canonicalText(digits);
    FUZZ_CHECK(memcmp(printed, canonical.data(), sizeof(printed)) == 0,
               "printed \"%.37s\", expected \"%s\"", printed, canonical.data());

    TEEC_UUID reparsed = sentinelRecord(0x55);
    FUZZ_CHECK(impl.convert_string_to_uuid(printed, &reparsed) == TEEC_SUCCESS,
               "the printed text \"%s\" was refused", printed);
    FUZZ_CHECK(sameBytes(reparsed, uuid), "printing then parsing changed the record");
    return 0;
}
