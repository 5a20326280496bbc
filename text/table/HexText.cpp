#include "morrowgate/HexText.h"

#include <utility>

#include "morrowgate/HexDigit.h"

namespace morrowgate {
namespace {

HexFault readPairs(std::string_view text, std::vector<uint8_t>* bytes) {
    for (size_t i = 0; i < text.size(); i += 3) {
        if (i + 2 > text.size()) return HexFault::BadPairs;
        const int high = hexDigitValue(static_cast<unsigned char>(text[i]));
        const int low = hexDigitValue(static_cast<unsigned char>(text[i + 1]));
        if (high < 0 || low < 0) {
            return text[i] == ':' || text[i + 1] == ':' ? HexFault::BadPairs : HexFault::NotHex;
        }
        bytes->push_back(static_cast<uint8_t>(high << 4 | low));
        if (i + 2 == text.size()) return HexFault::None;
        if (text[i + 2] != ':') {
            return hexDigitValue(static_cast<unsigned char>(text[i + 2])) >= 0 ? HexFault::BadPairs
                                                                               : HexFault::NotHex;
        }
    }
    return HexFault::BadPairs;  // a colon at the end
}

HexFault readRun(std::string_view text, std::vector<uint8_t>* bytes) {
    for (char c : text) {
        if (hexDigitValue(static_cast<unsigned char>(c)) < 0) return HexFault::NotHex;
    }
    if (text.size() % 2 != 0) return HexFault::OddDigits;
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = hexDigitValue(static_cast<unsigned char>(text[i]));
        const int low = hexDigitValue(static_cast<unsigned char>(text[i + 1]));
        bytes->push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return HexFault::None;
}

}  // namespace

HexFault parseHexBytes(std::string_view text, std::vector<uint8_t>* bytes) {
    std::vector<uint8_t> parsed;
    const HexFault fault = text.find(':') == std::string_view::npos ? readRun(text, &parsed)
                                                                    : readPairs(text, &parsed);
    bytes->clear();
    if (fault == HexFault::None) *bytes = std::move(parsed);
    return fault;
}

}  // namespace morrowgate
