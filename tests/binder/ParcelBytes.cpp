#include "ParcelBytes.h"

#include <stdexcept>

namespace morrowgate::binder_test {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::invalid_argument(std::string("not a hex digit: ") + c);
}

}  // namespace

Bytes hexBytes(std::string_view hex) {
    std::string digits;
    for (char c : hex) {
        if (c != ' ') digits += c;
    }
    if (digits.size() % 2 != 0) throw std::invalid_argument("odd number of hex digits");
    Bytes bytes;
    for (size_t i = 0; i < digits.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(hexDigit(digits[i]) * 16 + hexDigit(digits[i + 1])));
    }
    return bytes;
}

std::string hexOf(const Bytes& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0 && i % 4 == 0) out += ' ';
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0xf];
    }
    return out;
}

Bytes bytesOf(const android::Parcel& parcel) {
    const uint8_t* data = parcel.data();
    return data == nullptr ? Bytes() : Bytes(data, data + parcel.dataSize());
}

void setHex(android::Parcel* parcel, std::string_view hex) {
    const Bytes bytes = hexBytes(hex);
    if (parcel->setData(bytes.data(), bytes.size()) != android::OK) {
        throw std::runtime_error("setData failed");
    }
}

}  // namespace morrowgate::binder_test
