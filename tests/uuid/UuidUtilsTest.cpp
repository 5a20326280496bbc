// Derivation, printing and parsing of TEEC_UUID records, and hexadecimal text to bytes.

#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>

#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "UIDLookupListener.h"
#include "UuidTestSupport.h"

namespace morrowgate::testing {
namespace {

constexpr TEEC_Result kBadParameters = TEEC_ERROR_BAD_PARAMETERS;
constexpr TEEC_Result kGeneric = TEEC_ERROR_GENERIC;

// GoogleTest makes a new fixture for each test, so mImpl is fresh every time. derive() and print()
// wrap the two calls that many tests need and check their result codes, which leaves the tests to
// compare records and texts.
class UuidUtilsTest : public ::testing::Test {
protected:
    // EXPECT is used because the fatal ASSERT macros need a function returning void. After a
    // failure the record still goes back to the caller, holding the sentinel bytes if
    // generate_uuid wrote nothing.
    TEEC_UUID derive(const TEEC_UUID& nameSpace, const std::string& name) {
        TEEC_UUID uuid = sentinelRecord();
        EXPECT_EQ(TEEC_SUCCESS, mImpl.generate_uuid(&uuid, &nameSpace, name.data(), name.size()));
        return uuid;
    }

    // The 37 bytes are 32 digits, 4 dashes and the terminator. strnlen keeps the read inside text
    // even if no terminator was written.
    std::string print(TEEC_UUID uuid) {
        char text[37];
        EXPECT_EQ(TEEC_SUCCESS, mImpl.convert_uuid_to_string(&uuid, text, sizeof(text)));
        return std::string(text, strnlen(text, sizeof(text)));
    }

    UIDLookupListener::Impl mImpl;
};

// Reference derivations under the default namespace, made outside this code with
//   python3 -c 'import hashlib,uuid; d=bytearray(hashlib.sha1(uuid.UUID(NS).bytes_le+NAME)
//     .digest()[:16]); d[6]=d[6]&15|80; d[8]=d[8]&31|128;
//     print(d.hex(), str(uuid.UUID(bytes_le=bytes(d))).upper())'
// with NS = "BF90145D-353A-47E1-A7DF-04616F94D779" and NAME the row's bytes; CERT below is
// hashlib.sha1(b"certificate").hexdigest().encode(). bytes_le is the record as it lies in memory
// on a little-endian host, and UUID(bytes_le=...) prints the first group from bytes 3 2 1 0.
struct DerivationCase {
    const char* label;
    // A std::string, since one row holds a zero byte inside the name. Its literal is split after
    // \0 because the digits 00 would otherwise join the escape as \000, and the name would be 3
    // bytes instead of 5.
    std::string name;
    // Memory order differs from the text in the first three groups, which are stored as
    // little-endian numbers: 38b7626d 6202 5695 prints as 6D62B738-0262-9556. The last 8 bytes
    // read the same in both.
    const char* recordHex;  // the 16 bytes in memory order
    const char* text;
};

// The lengths also vary how much SHA-1 has to process after the 16 namespace bytes. The empty name
// leaves 16 bytes, one block; 55 bytes make 71, two blocks; 295 make 311, which with the 9 bytes
// of minimum padding fill five 64-byte blocks exactly.
std::vector<DerivationCase> defaultNamespaceCases() {
    return {
            {"b\"0\"", "0", "38b7626d6202569592fbf9265b16e6a6",
             "6D62B738-0262-9556-92FB-F9265B16E6A6"},
            {"b\"9999\"", "9999", "5b1e1ec7d3895b9f8b961b32961c12e0",
             "C71E1E5B-89D3-9F5B-8B96-1B32961C12E0"},
            {"b\"1000\"", "1000", "74fcf73e2c5156e8981e357240591762",
             "3EF7FC74-512C-E856-981E-357240591762"},
            {"b\"com.example.app\"+CERT (55 bytes)", applicationName55(),
             "b2c66ecca5c0556d9bb0f3633b99afd5", "CC6EC6B2-C0A5-6D55-9BB0-F3633B99AFD5"},
            {"b\"\".join(b\"com.example.a%02d\" % i for i in range(17))+CERT (295 bytes)",
             applicationName295(), "bc6d259111ef5afe82f3a2c322ebd570",
             "91256DBC-EF11-FE5A-82F3-A2C322EBD570"},
            {"b\"\" (namespace alone)", "", "89c6b62bd83d50979f69713ec0ede3dd",
             "2BB6C689-3DD8-9750-9F69-713EC0EDE3DD"},
            {"b\"10\\x0000\" (embedded zero byte)",
             std::string("10\0"
                         "00",
                         5),
             "5af5aa73c2b85b8e9cd54ffd1d790b7e", "73AAF55A-B8C2-8E5B-9CD5-4FFD1D790B7E"},
    };
}

TEST_F(UuidUtilsTest, KnownNamesDeriveTheReferenceRecordsAndTexts) {
    for (const DerivationCase& c : defaultNamespaceCases()) {
        SCOPED_TRACE(c.label);
        TEEC_UUID uuid = derive(kDefaultNamespace, c.name);
        EXPECT_EQ(c.recordHex, hexOf(uuid));
        EXPECT_EQ(c.text, print(uuid));
    }
}

TEST_F(UuidUtilsTest, DerivedRecordsAlwaysCarryVersion5AndVariantBits100) {
    // The fixed seed gives the same names on each run, so a failing index can be reproduced.
    std::mt19937 random(1234);
    bool sawVariant8 = false;
    bool sawVariant9 = false;
    for (int i = 0; i < 3000; ++i) {
        std::string name = std::to_string(i);
        if (i >= 2000) {  // arbitrary bytes of any value and length
            name.assign(random() % 300, '\0');
            for (char& b : name) b = static_cast<char>(random());
        }
        TEEC_UUID uuid = derive(kDefaultNamespace, name);
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&uuid);
        // The version sits in the high half of byte 6, which on a little-endian host is the low
        // byte of timeHiAndVersion. It therefore prints as the third digit of the third group,
        // text[16]: bytes 56 95 print as 9556.
        ASSERT_EQ(0x50, bytes[6] & 0xF0) << "name #" << i;
        // The mask covers three bits, 100, so byte 8 lies between 0x80 and 0x9F and its first
        // digit, text[19], is 8 or 9. The usual variant mask 0xC0 would also let A and B through.
        ASSERT_EQ(0x80, bytes[8] & 0xE0) << "name #" << i;

        std::string text = print(uuid);
        ASSERT_EQ('5', text[16]) << text;
        ASSERT_TRUE(text[19] == '8' || text[19] == '9') << text;
        sawVariant8 = sawVariant8 || text[19] == '8';
        sawVariant9 = sawVariant9 || text[19] == '9';
    }
    // Bit 4 of byte 8 comes from the digest, so both variant digits occur.
    EXPECT_TRUE(sawVariant8);
    // Without these two flags a derivation that fixed bit 4 as well would pass the loop.
    EXPECT_TRUE(sawVariant9);
}

TEST_F(UuidUtilsTest, EveryNamespaceOrNameByteChangesTheRecordAndNothingElseDoes) {
    const std::string name = applicationName55();
    const TEEC_UUID reference = derive(kDefaultNamespace, name);
    EXPECT_EQ(hexOf(reference), hexOf(derive(kDefaultNamespace, name)));

    for (size_t i = 0; i < sizeof(TEEC_UUID); ++i) {
        // A new copy for each round keeps the change to a single bit of a single byte; the flips
        // would otherwise pile up.
        TEEC_UUID nameSpace = kDefaultNamespace;
        reinterpret_cast<unsigned char*>(&nameSpace)[i] ^= 0x01;
        EXPECT_NE(hexOf(reference), hexOf(derive(nameSpace, name))) << "namespace byte " << i;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        std::string changed = name;
        changed[i] ^= 0x01;
        EXPECT_NE(hexOf(reference), hexOf(derive(kDefaultNamespace, changed))) << "name byte " << i;
    }
}

TEST_F(UuidUtilsTest, BytesBeyondTheGivenLengthAreNotHashed) {
    const std::string reference = hexOf(derive(kDefaultNamespace, "1000"));
    // The four buffers share their first 4 bytes. In particular "10000" with length 4 has to give
    // the UUID of the name "1000", so the length decides and not the terminator.
    for (const char* buffer : {"1000", "10000", "1000XYZ", "1000\xFF"}) {
        TEEC_UUID uuid = sentinelRecord();
        ASSERT_EQ(TEEC_SUCCESS, mImpl.generate_uuid(&uuid, &kDefaultNamespace, buffer, 4));
        EXPECT_EQ(reference, hexOf(uuid)) << buffer;
    }
    // Length 0 hashes the namespace alone, whatever the name pointer points at.
    TEEC_UUID uuid = sentinelRecord();
    ASSERT_EQ(TEEC_SUCCESS, mImpl.generate_uuid(&uuid, &kDefaultNamespace, "ignored", 0));
    EXPECT_EQ(hexOf(derive(kDefaultNamespace, "")), hexOf(uuid));
}

TEST_F(UuidUtilsTest, NullArgumentsFailWithBadParametersAndLeaveTheOutputUntouched) {
    struct Case {
        const char* label;
        bool nullNamespace;
        bool nullName;
        unsigned long length;
    };
    // A null name is refused even with length 0, whereas the test above accepts length 0 with a
    // real pointer. Callers with an empty name must still pass one, as derive() does through
    // std::string::data().
    const Case cases[] = {
            {"null namespace", true, false, 4},
            {"null name with a length", false, true, 4},
            {"null name with length 0", false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TEEC_UUID uuid = sentinelRecord();
        EXPECT_EQ(kBadParameters,
                  mImpl.generate_uuid(&uuid, c.nullNamespace ? nullptr : &kDefaultNamespace,
                                      c.nullName ? nullptr : "1000", c.length));
        EXPECT_EQ(hexOf(sentinelRecord()), hexOf(uuid));
    }
    EXPECT_EQ(kBadParameters, mImpl.generate_uuid(nullptr, &kDefaultNamespace, "1000", 4));
}

TEST_F(UuidUtilsTest, PrintingWritesFieldsAsNumbersAndNodeBytesInOrderInUpperCase) {
    struct Case {
        TEEC_UUID uuid;
        const char* text;
    };
    // Small values show the zero padding: 1 becomes 00000001. The first two node bytes form the
    // fourth group, so 4 and 5 give 0405, and the other six form the last.
    const Case cases[] = {
            {{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}, "00000000-0000-0000-0000-000000000000"},
            {{1, 2, 3, {4, 5, 6, 7, 8, 9, 0x0A, 0x0B}}, "00000001-0002-0003-0405-060708090A0B"},
            {{0xDEADBEEF, 0xCAFE, 0xF00D, {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89}},
             "DEADBEEF-CAFE-F00D-ABCD-EF0123456789"},
            {{0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
             "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"},
            {kDefaultNamespace, "BF90145D-353A-47E1-A7DF-04616F94D779"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, print(c.uuid));
    }
}

TEST_F(UuidUtilsTest, PrintingNeedsRoomForTheTextAndItsNulAndWritesNothingElse) {
    TEEC_UUID uuid = {1, 2, 3, {4, 5, 6, 7, 8, 9, 0x0A, 0x0B}};
    const std::string untouched(48, '#');

    // 36 is the edge: the characters would fit but not the terminator, and a cut-off text is not
    // written either.
    for (unsigned long size : {0ul, 1ul, 35ul, 36ul}) {
        std::string buffer = untouched;
        EXPECT_EQ(kBadParameters, mImpl.convert_uuid_to_string(&uuid, &buffer[0], size))
                << "size " << size;
        EXPECT_EQ(untouched, buffer) << "size " << size;
    }
    for (unsigned long size : {37ul, 48ul}) {
        std::string buffer = untouched;
        EXPECT_EQ(TEEC_SUCCESS, mImpl.convert_uuid_to_string(&uuid, &buffer[0], size));
        // The terminator lands at index 36 and the 11 bytes after it stay '#', also when the given
        // size is 48: spare room is not cleared.
        EXPECT_EQ(std::string("00000001-0002-0003-0405-060708090A0B") + '\0' +
                          std::string(48 - 37, '#'),
                  buffer)
                << "size " << size;
    }

    std::string buffer = untouched;
    EXPECT_EQ(kBadParameters, mImpl.convert_uuid_to_string(nullptr, &buffer[0], 37));
    EXPECT_EQ(untouched, buffer);
    EXPECT_EQ(kBadParameters, mImpl.convert_uuid_to_string(&uuid, nullptr, 37));
}

TEST_F(UuidUtilsTest, ParsingAcceptsDigitsOfEitherCaseWithDashesAnywhereBetweenThem) {
    const TEEC_UUID standard = kDefaultNamespace;
    struct Case {
        const char* text;
        TEEC_UUID uuid;
    };
    // Dashes carry no position: they are skipped wherever a digit still follows, including before
    // the first digit and several in a row. The 32 digits alone decide the record, so the oddly
    // dashed rows give the same one as the standard text.
    const Case cases[] = {
            {"BF90145D-353A-47E1-A7DF-04616F94D779", standard},
            {"bf90145d-353a-47e1-a7df-04616f94d779", standard},
            {"Bf90145D-353a-47E1-a7Df-04616F94d779", standard},
            {"BF90145D353A47E1A7DF04616F94D779", standard},
            {"---BF90145D-353A-47E1-A7DF-04616F94D779", standard},
            {"BF90145D--353A--47E1--A7DF--04616F94D779", standard},
            {"BF9-0145D353A47E1A7DF-04616F94D77-9", standard},
            {"-B-F-9-0-1-4-5-D-3-5-3-A-4-7-E-1-A-7-D-F-0-4-6-1-6-F-9-4-D-7-7-9", standard},
            {"00000001-0002-0003-0405-060708090A0B", {1, 2, 3, {4, 5, 6, 7, 8, 9, 0x0A, 0x0B}}},
            {"00000000-0000-0000-0000-000000000000", {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}},
            {"ffffffff-ffff-ffff-ffff-ffffffffffff",
             {0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        TEEC_UUID uuid = sentinelRecord();
        EXPECT_EQ(TEEC_SUCCESS, mImpl.convert_string_to_uuid(&text[0], &uuid)) << c.text;
        EXPECT_EQ(hexOf(c.uuid), hexOf(uuid)) << c.text;
    }
}

TEST_F(UuidUtilsTest, ParsingRejectsAnythingButExactly32DigitsAndDashesAndLeavesTheRecord) {
    const char* const cases[] = {
            "BF90145D-353A-47E1-A7DF-04616F94D779-",      // trailing dash
            "BF90145D353A47E1A7DF04616F94D779-",          // trailing dash, no others
            "BF90145D-353A-47E1-A7DF-04616F94D77",        // 31 digits
            "BF90145D-353A-47E1-A7DF-04616F94D7790",      // 33 digits
            "{BF90145D-353A-47E1-A7DF-04616F94D779}",     // braces
            "BF90145D-353A-47E1-A7DF-04616F94 D779",      // embedded space
            " BF90145D-353A-47E1-A7DF-04616F94D779",      // leading space
            "BF90145D-353A-47E1-A7DF-04616F94D779 ",      // trailing space
            "BF90145D-353A-47E1-A7DF-04616F94D779\n",     // trailing newline
            "BF90145D-353A-47E1-A7DF-04616F94D77G",       // letter outside a-f
            "GF90145D-353A-47E1-A7DF-04616F94D779",       // letter outside a-f, first
            "0xBF90145D353A47E1A7DF04616F94D7",           // prefix
            "BF90145D-353A-47E1-A7DF-04616F94D77\xB9",    // byte 0xB9 in place of a digit
            "\u00BFF90145D-353A-47E1-A7DF-04616F94D779",  // U+00BF, two bytes in UTF-8
            "",
            "-",
            "------------------------------------",
    };
    for (const char* c : cases) {
        std::string text = c;
        TEEC_UUID uuid = sentinelRecord();
        EXPECT_EQ(kGeneric, mImpl.convert_string_to_uuid(&text[0], &uuid)) << '"' << c << '"';
        EXPECT_EQ(hexOf(sentinelRecord()), hexOf(uuid)) << '"' << c << '"';
    }

    TEEC_UUID uuid = sentinelRecord();
    EXPECT_EQ(kGeneric, mImpl.convert_string_to_uuid(nullptr, &uuid));
    EXPECT_EQ(hexOf(sentinelRecord()), hexOf(uuid));
    std::string valid = "BF90145D-353A-47E1-A7DF-04616F94D779";
    EXPECT_EQ(kGeneric, mImpl.convert_string_to_uuid(&valid[0], nullptr));
}

// Each byte value is a digit exactly when it is one of 0-9, a-f, A-F, in both readers.
TEST_F(UuidUtilsTest, OnlyAsciiHexDigitsAreDigitsForEveryByteValue) {
    const std::string lower = "0123456789abcdef";
    const std::string upper = "0123456789ABCDEF";
    for (int value = 0; value < 256; ++value) {
        const char c = static_cast<char>(value);
        // The index found is the digit's value: 'b' is at 11 in lower, and 'B', missing there, at
        // 11 in upper. A zero byte is not found, since find() doesn't count the terminator as
        // content.
        size_t digit = lower.find(c) != std::string::npos ? lower.find(c) : upper.find(c);
        bool isDigit = digit != std::string::npos;
        SCOPED_TRACE("byte " + std::to_string(value));

        char pair[2] = {'0', c};
        unsigned char out = 0xA5;
        EXPECT_EQ(isDigit ? 1u : 0u, mImpl.hex_to_bin(pair, 2, &out, 1));
        EXPECT_EQ(isDigit ? digit : 0xA5u, out);

        if (c == '-') continue;  // skipped by the parser, leaving 31 digits
        // 31 zeros precede the byte under test, which becomes the low half of the last node byte.
        // A zero byte here ends the text early, leaving 31 digits.
        std::string text = std::string("00000000-0000-0000-0000-00000000000") + c;
        TEEC_UUID uuid = sentinelRecord();
        EXPECT_EQ(isDigit ? TEEC_SUCCESS : kGeneric, mImpl.convert_string_to_uuid(&text[0], &uuid));
        EXPECT_EQ(isDigit ? digit : 0xA5u, uuid.clockSeqAndNode[7]);
    }
}

TEST_F(UuidUtilsTest, HexToBinConvertsWholeTextsAndKeepsTheWrittenPrefixOnFailure) {
    struct Case {
        const char* label;
        std::string text;  // handed over without a terminator, in a buffer of exactly its size
        unsigned long outLength;
        unsigned long result;
        const char* outAfter;  // 8 output bytes; a5 is untouched
    };
    const Case cases[] = {
            {"lower case", "0a1b2c3d", 4, 4, "0a1b2c3da5a5a5a5"},
            {"upper case", "0A1B2C3D", 4, 4, "0a1b2c3da5a5a5a5"},
            {"mixed case, all of the output", "fF00Aa0919283746", 8, 8, "ff00aa0919283746"},
            {"text longer than twice the output", "0a1b2c3d", 3, 0, "a5a5a5a5a5a5a5a5"},
            {"text one longer than twice the output", "0a1b2c3", 3, 0, "a5a5a5a5a5a5a5a5"},
            {"output length 0", "", 0, 0, "a5a5a5a5a5a5a5a5"},
            {"non-digit first in pair 0", "xa1b2c3d", 4, 0, "a5a5a5a5a5a5a5a5"},
            {"non-digit second in pair 2", "0a1b2z3d", 4, 0, "0a1ba5a5a5a5a5a5"},
            {"dash in the last pair", "0a1b2c3-", 4, 0, "0a1b2ca5a5a5a5a5"},
            {"space in pair 1", "0a 1b2c3", 4, 0, "0aa5a5a5a5a5a5a5"},
            {"byte 0xB1 in pair 1", std::string("0a") + "\xB1" + "b2c3d", 4, 0, "0aa5a5a5a5a5a5a5"},
            {"text shorter than twice the output", "0a1b2c", 4, 0, "0a1b2ca5a5a5a5a5"},
            {"odd-length text", "0a1b2", 3, 0, "0a1ba5a5a5a5a5a5"},
            {"empty text, output length 2", "", 2, 0, "a5a5a5a5a5a5a5a5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Exact-size heap copy: AddressSanitizer reports any read past the text length.
        std::unique_ptr<char[]> text(new char[c.text.size()]);
        memcpy(text.get(), c.text.data(), c.text.size());
        unsigned char out[8];
        memset(out, 0xA5, sizeof(out));
        EXPECT_EQ(c.result, mImpl.hex_to_bin(text.get(), c.text.size(), out, c.outLength));
        EXPECT_EQ(c.outAfter, toHex(out, sizeof(out), HexLayout::Plain));
    }
}

TEST_F(UuidUtilsTest, HexToBinWithNullPointersFailsAndWritesNothing) {
    unsigned char out[2] = {0xA5, 0xA5};
    EXPECT_EQ(0u, mImpl.hex_to_bin(nullptr, 4, out, 2));
    EXPECT_EQ(0u, mImpl.hex_to_bin(nullptr, 0, out, 2));
    EXPECT_EQ("a5a5", toHex(out, sizeof(out), HexLayout::Plain));
    EXPECT_EQ(0u, mImpl.hex_to_bin("0a1b", 4, nullptr, 2));
    EXPECT_EQ(0u, mImpl.hex_to_bin(nullptr, 0, nullptr, 0));
    // A huge text length is refused before anything is read.
    EXPECT_EQ(0u, mImpl.hex_to_bin("0a", ULONG_MAX, out, 2));
    // ULONG_MAX + 1 wraps to 0, so a length check that rounds up by adding 1 would take this
    // length for an empty text and let the call go on.
    EXPECT_EQ("a5a5", toHex(out, sizeof(out), HexLayout::Plain));
}

TEST_F(UuidUtilsTest, ParsingThePrintedTextGivesBackTheRecordByteForByte) {
    std::mt19937 random(20240601);
    std::vector<TEEC_UUID> records;
    for (int i = 0; i < 1000; ++i) {
        TEEC_UUID uuid;
        unsigned char* bytes = reinterpret_cast<unsigned char*>(&uuid);
        // Random bytes also cover versions and variants that derivation can't give, since printing
        // and parsing must not depend on those bits.
        for (size_t b = 0; b < sizeof(uuid); ++b) bytes[b] = static_cast<unsigned char>(random());
        records.push_back(uuid);
        records.push_back(derive(kDefaultNamespace, std::to_string(i)));
    }
    for (const DerivationCase& c : defaultNamespaceCases()) {
        records.push_back(derive(kDefaultNamespace, c.name));
    }

    // 2007 records are tried: 1000 random, 1000 derived from decimal names and 7 from the table.
    // The first mismatch ends the test.
    for (const TEEC_UUID& original : records) {
        std::string text = print(original);
        TEEC_UUID parsed = sentinelRecord();
        ASSERT_EQ(TEEC_SUCCESS, mImpl.convert_string_to_uuid(&text[0], &parsed)) << text;
        ASSERT_EQ(hexOf(original), hexOf(parsed)) << text;
        // The parsed record prints as the same text again.
        ASSERT_EQ(text, print(parsed));
    }
}

// The operations keep no state: concurrent calls on one object, each with its own outputs, give
// the results of single-threaded calls. ThreadSanitizer reports any shared write.
TEST_F(UuidUtilsTest, ConcurrentCallsOnOneObjectGiveTheSingleThreadedResults) {
    const std::vector<DerivationCase> cases = defaultNamespaceCases();
    constexpr int kThreads = 8;
    // One list per thread is made before any thread starts. Each thread appends to its own
    // results[t] and the outer vector isn't resized, so no lock is needed.
    std::vector<std::vector<std::string>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it; the captured references
        // stay valid because the threads are joined before the function ends.
        threads.emplace_back([this, &cases, &results, t] {
            for (int round = 0; round < 50; ++round) {
                for (const DerivationCase& c : cases) {
                    TEEC_UUID uuid;
                    mImpl.generate_uuid(&uuid, &kDefaultNamespace, c.name.data(), c.name.size());
                    char text[37];
                    mImpl.convert_uuid_to_string(&uuid, text, sizeof(text));
                    TEEC_UUID parsed;
                    mImpl.convert_string_to_uuid(text, &parsed);
                    unsigned char node[8];
                    // Skips the first 16 hex digits, 8 bytes, and converts the other 16, which are
                    // the node bytes: 92fbf9265b16e6a6 for the name "0".
                    mImpl.hex_to_bin(c.recordHex + 16, 16, node, sizeof(node));
                    // Storing one round gives each list one entry per case; the other 49 keep the
                    // threads calling at the same time.
                    if (round == 0) {
                        results[t].push_back(std::string(text) + " " + hexOf(parsed) + " " +
                                             toHex(node, sizeof(node), HexLayout::Plain));
                    }
                }
            }
        });
    }
    // Joining must come before the lists are read: it makes each thread's writes visible here.
    for (std::thread& thread : threads) thread.join();

    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(cases.size(), results[t].size());
        for (size_t i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(std::string(cases[i].text) + " " + cases[i].recordHex + " " +
                              (cases[i].recordHex + 16),
                      results[t][i]);
        }
    }
}

TEST_F(UuidUtilsTest, NoOperationLogsOnSuccessOrFailure) {
    LogCapture capture;
    TEEC_UUID uuid = sentinelRecord();
    char text[37];
    unsigned char out[4];
    mImpl.generate_uuid(&uuid, &kDefaultNamespace, "1000", 4);
    mImpl.generate_uuid(&uuid, nullptr, "1000", 4);
    mImpl.convert_uuid_to_string(&uuid, text, sizeof(text));
    mImpl.convert_uuid_to_string(&uuid, text, 36);
    // text still holds the full UUID, because the call with size 36 was refused without writing.
    // This is the succeeding parse, and the next one the failing.
    mImpl.convert_string_to_uuid(text, &uuid);
    std::string bad = "not a uuid";
    mImpl.convert_string_to_uuid(&bad[0], &uuid);
    mImpl.hex_to_bin("0a1b", 4, out, 2);
    mImpl.hex_to_bin("0a1x", 4, out, 2);
    // GoogleTest evaluates the streamed message when the check fails, so front() isn't called on
    // an empty list.
    EXPECT_TRUE(capture.lines().empty()) << capture.lines().front();
}

}  // namespace
}  // namespace morrowgate::testing
