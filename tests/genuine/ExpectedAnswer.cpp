#include "ExpectedAnswer.h"

#include <openssl/sha.h>

#include <cstdio>
#include <cstdlib>

namespace morrowgate::testing::guest {

namespace {

void putLittleEndian(uint32_t value, Bytes* bytes) {
    for (int i = 0; i < 4; ++i) bytes->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The namespace record's 16 bytes as they lie in a little-endian device's memory.
Bytes namespaceInMemory(const std::string& text) {
    std::string digits;
    for (char c : text) {
        if (c != '-') digits += c;
    }
    Bytes inText;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        inText.push_back(
                static_cast<uint8_t>(std::strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
    }
    if (inText.size() != 16) {
        fprintf(stderr, "not a UUID: %s\n", text.c_str());
        abort();
    }
    return {inText[3],  inText[2],  inText[1],  inText[0], inText[5],  inText[4],
            inText[7],  inText[6],  inText[8],  inText[9], inText[10], inText[11],
            inText[12], inText[13], inText[14], inText[15]};
}

}  // namespace

Bytes lookupRequest(uint32_t uid, uint32_t command) {
    Bytes request;
    putLittleEndian(command, &request);
    putLittleEndian(uid, &request);
    request.resize(20, 0);
    return request;
}

Bytes successAnswer(const std::string& namespaceText, const std::string& name) {
    Bytes input = namespaceInMemory(namespaceText);
    input.insert(input.end(), name.begin(), name.end());
    uint8_t digest[SHA_DIGEST_LENGTH];
    SHA1(input.data(), input.size(), digest);
    digest[6] = static_cast<uint8_t>((digest[6] & 0x0F) | 0x50);
    digest[8] = static_cast<uint8_t>((digest[8] & 0x1F) | 0x80);
    Bytes answer;
    putLittleEndian(0, &answer);
    answer.insert(answer.end(), digest, digest + 16);
    return answer;
}

Bytes refusal(uint32_t status) {
    Bytes answer;
    putLittleEndian(status, &answer);
    answer.resize(20, 0);
    return answer;
}

std::string appName(const std::vector<std::string>& packages, const Bytes& digest) {
    std::string name;
    for (const std::string& package : packages) name += package;
    static const char kDigits[] = "0123456789abcdef";
    for (uint8_t byte : digest) {
        name += kDigits[byte >> 4];
        name += kDigits[byte & 0xf];
    }
    return name;
}

}  // namespace morrowgate::testing::guest
