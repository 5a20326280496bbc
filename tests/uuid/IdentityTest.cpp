// The identity rules on their own: the uid ranges and the names that are hashed. Expected names
// are written out here byte for byte; snprintf is the reference for decimal digits.

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "Hex.h"
#include "morrowgate/Identity.h"

namespace morrowgate::testing {
namespace {

using identity::buildApplicationName;
using identity::kApplicationNameSize;
using identity::kLastSystemUid;
using identity::kSystemNameSize;
using identity::NameFault;
using identity::NameResult;
using identity::PackageString;
using identity::UidKind;
using identity::uidKind;
using identity::writeSystemName;

// Both sides of each boundary are tested: 9999 and 10000 between system and application uids,
// 19999 and 20000 between application and refused ones. The rows for 0 and 4294967295 pin the ends
// of uint32_t; read as a signed number the latter would be -1 and fall below 9999.
TEST(Identity, UidRangesMeetAtTheirEdges) {
    const struct {
        uint32_t uid;
        UidKind kind;
    } cases[] = {
            {0, UidKind::System},          {9999, UidKind::System},
            {10000, UidKind::Application}, {19999, UidKind::Application},
            {20000, UidKind::Refused},     {4294967295u, UidKind::Refused},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.kind, uidKind(c.uid)) << c.uid;
    }
}

// The hashed bytes of a system uid are exactly what "%d" writes, with no terminator counted.
TEST(Identity, SystemNamesAreTheDigitsSnprintfWrites) {
    // Going through the whole system range covers each change of digit count, at 9 to 10, 99 to
    // 100 and 999 to 1000, and numbers with inner zeros such as 1005.
    for (uint32_t uid = 0; uid <= kLastSystemUid; ++uid) {
        char expected[16];
        const int expectedLength =
                snprintf(expected, sizeof(expected), "%d", static_cast<int>(uid));
        char name[kSystemNameSize];
        // With the buffer full of '#', the check of name[length] passes when writeSystemName
        // stores the terminator itself, not when a zero happened to lie there.
        memset(name, '#', sizeof(name));
        const size_t length = writeSystemName(uid, name);
        ASSERT_EQ(static_cast<size_t>(expectedLength), length) << uid;
        ASSERT_EQ(std::string(expected), std::string(name, length)) << uid;
        ASSERT_EQ('\0', name[length]) << uid;
    }
    // Any uid fits the buffer; the largest fills it.
    char name[kSystemNameSize];
    // Ten digits and the terminator need 11 bytes, so kSystemNameSize can't shrink to the five
    // that 9999 needs.
    ASSERT_EQ(10u, writeSystemName(4294967295u, name));
    EXPECT_STREQ("4294967295", name);
}

struct NameCase {
    const char* what;
    std::vector<std::string> packages;  // UTF-8, as converted from the service's answer
    std::vector<uint8_t> certificate;
    NameFault fault;
    // What it counts depends on the fault: the whole name when accepted, the joined package names
    // for PackageStringLength, the certificate's bytes for CertificateSize. For 40 names of 255
    // bytes it is 10200, so counting has to go on after the limit is passed.
    size_t length;         // the result's length
    std::string expected;  // the name, when accepted
};

// Bytes 0x00 to 0x13 as 40 lowercase digits, matching ascendingBytes(0, 20) in the rows; with the
// 15 bytes of com.example.app they make the length 55.
constexpr char kAscendingHex[] = "000102030405060708090a0b0c0d0e0f10111213";

std::vector<NameCase> nameCases() {
    // 255 bytes is the most the joined names may take: with the 40 digits that gives the accepted
    // 295, while one further byte, the "z" of a second name, is refused at 256.
    const std::string p255(255, 'p');
    return {
            {"one package",
             {"com.example.app"},
             ascendingBytes(0, 20),
             NameFault::None,
             55,
             std::string("com.example.app") + kAscendingHex},
            {"names of 10 and 12 bytes joined with no separator",
             {"aaaaaaaaaa", "bbbbbbbbbbbb"},
             ascendingBytes(0, 20),
             NameFault::None,
             62,
             std::string("aaaaaaaaaabbbbbbbbbbbb") + kAscendingHex},
            {"digest bytes in lowercase",
             {"x"},
             std::vector<uint8_t>(20, 0xAB),
             NameFault::None,
             41,
             "xabababababababababababababababababababab"},
            {"a name ends at its first zero byte",
             {std::string("ab\0cd", 5), "ef"},
             ascendingBytes(0, 20),
             NameFault::None,
             44,
             std::string("abef") + kAscendingHex},
            {"255-byte package string",
             {p255},
             ascendingBytes(0, 20),
             NameFault::None,
             295,
             p255 + kAscendingHex},
            {"256 bytes in two names",
             {p255, "z"},
             ascendingBytes(0, 20),
             NameFault::PackageStringLength,
             256,
             ""},
            {"far too long, true length", std::vector<std::string>(40, p255), ascendingBytes(0, 20),
             NameFault::PackageStringLength, 40 * 255, ""},
            {"no names", {}, ascendingBytes(0, 20), NameFault::PackageStringLength, 0, ""},
            {"only empty names",
             {"", std::string("\0x", 2)},
             ascendingBytes(0, 20),
             NameFault::PackageStringLength,
             0,
             ""},
            {"certificate of 0 bytes", {"com.example.app"}, {}, NameFault::CertificateSize, 0, ""},
            {"certificate of 19 bytes",
             {"com.example.app"},
             ascendingBytes(0, 19),
             NameFault::CertificateSize,
             19,
             ""},
            {"certificate of 21 bytes",
             {"com.example.app"},
             ascendingBytes(0, 21),
             NameFault::CertificateSize,
             21,
             ""},
            {"the certificate is judged before the names",
             {},
             ascendingBytes(0, 32),
             NameFault::CertificateSize,
             32,
             ""},
    };
}

TEST(Identity, ApplicationNamesArePackagesThenLowercaseDigestOrTheFirstFault) {
    for (const NameCase& c : nameCases()) {
        SCOPED_TRACE(c.what);
        char name[kApplicationNameSize];
        // Set by the callback, so the test can tell whether buildApplicationName asked for the
        // names at all.
        bool namesAsked = false;
        const NameResult result = buildApplicationName(
                c.certificate.data(), c.certificate.size(),
                [&](PackageString& packages) {
                    namesAsked = true;
                    // c_str() passes no length, so append sees each name up to its first zero
                    // byte: "ab\0cd" counts as "ab" and "\0x" as nothing.
                    for (const std::string& package : c.packages) packages.append(package.c_str());
                },
                name);
        EXPECT_EQ(c.fault, result.fault);
        EXPECT_EQ(c.length, result.length);
        // A certificate of the wrong size is refused before any name is converted.
        EXPECT_EQ(c.fault != NameFault::CertificateSize, namesAsked);
        // On a fault the contents of name are left unchecked; fault and length are the whole
        // answer then.
        if (c.fault == NameFault::None) {
            EXPECT_EQ(c.expected, std::string(name, result.length));
            EXPECT_EQ('\0', name[result.length]);
        }
    }
}

}  // namespace
}  // namespace morrowgate::testing
