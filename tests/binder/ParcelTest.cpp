// Parcel: positions, element encodings, and what its readers make of hostile bytes.
#include <binder/Parcel.h>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AllocationProbe.h"
#include "ParcelBytes.h"

namespace morrowgate::testing {
namespace {

using android::BAD_VALUE;
using android::NOT_ENOUGH_DATA;
using android::OK;
using android::Parcel;
using android::status_t;
using android::String16;
using android::UNEXPECTED_NULL;

// The size is passed along, so a zero unit inside the text, as in "a\0b", does not end the string
// early.
String16 str16(const std::u16string& s) {
    return String16(s.data(), s.size());
}

// Goes by size() for the same reason: the comparison must see units that follow an embedded zero.
std::u16string u16(const String16& s) {
    return std::u16string(s.string(), s.size());
}

// Gives vectors a form that compares with == and that gtest can print when a case fails.
std::vector<std::u16string> u16(const std::vector<String16>& v) {
    std::vector<std::u16string> out;
    for (const String16& s : v) out.push_back(u16(s));
    return out;
}

// --- Positions and sizes ------------------------------------------------------------------------

TEST(ParcelPositionTest, ReadsFollowWritesInOrderAfterRewinding) {
    Parcel p;
    ASSERT_EQ(OK, p.writeInt32(-7));
    ASSERT_EQ(OK, p.writeBool(true));
    ASSERT_EQ(OK, p.writeString16(String16("ab")));
    // The int and the bool take 4 bytes each. "ab" takes a length word plus 3 units with the
    // terminator, 6 bytes padded to 8, so 4 + 4 + 12 = 20.
    EXPECT_EQ(20u, p.dataSize());
    EXPECT_EQ(20u, p.dataPosition());
    EXPECT_EQ(0u, p.dataAvail());

    p.setDataPosition(0);
    EXPECT_EQ(20u, p.dataAvail());
    EXPECT_EQ(-7, p.readInt32());
    EXPECT_TRUE(p.readBool());
    EXPECT_EQ(u"ab", u16(p.readString16()));
    EXPECT_EQ(0u, p.dataAvail());
}

TEST(ParcelPositionTest, ShortReadFailsWithoutMovingAndValueFormsGiveZero) {
    Parcel p;
    // Two bytes are half a word, so a 4-byte read must be refused and must not return a partial
    // value.
    setParcelHex(&p, "0102");

    int32_t value = 99;
    EXPECT_EQ(NOT_ENOUGH_DATA, p.readInt32(&value));
    EXPECT_EQ(99, value);
    EXPECT_EQ(0u, p.dataPosition());
    // The form that returns the value has no status, so a failed read looks just like a stored 0.
    EXPECT_EQ(0, p.readInt32());

    bool flag = true;
    EXPECT_EQ(NOT_ENOUGH_DATA, p.readBool(&flag));
    // Unlike the int32 reader, which left 99 in place, a failed bool read overwrites the caller's
    // variable with false.
    EXPECT_FALSE(flag);
    EXPECT_FALSE(p.readBool());
    EXPECT_EQ(0u, p.dataPosition());
}

TEST(ParcelPositionTest, PositionPastTheEndCountsAsSizeWithNothingAvailable) {
    Parcel p;
    ASSERT_EQ(OK, p.writeInt32(1));
    // Only 4 bytes were written, but the size reported is the larger of the data's end and the
    // position, here 12. A reader must not take that for 12 readable bytes.
    p.setDataPosition(12);
    EXPECT_EQ(12u, p.dataSize());
    EXPECT_EQ(0u, p.dataAvail());
    int32_t value;
    EXPECT_EQ(NOT_ENOUGH_DATA, p.readInt32(&value));
}

TEST(ParcelPositionTest, WriteAfterPositionPastTheEndFillsTheGapWithZeros) {
    Parcel p;
    // The 0xff bytes serve as old contents: once the size is cut to 4, anything of them that shows
    // up again was not cleared.
    setParcelHex(&p, "ffffffff ffffffff ffffffff");
    ASSERT_EQ(OK, p.setDataSize(4));
    p.setDataPosition(12);
    // The write at 12 extends the data to 16 bytes, and bytes 4 to 12, which were never written
    // since the cut, must come out as zeros.
    ASSERT_EQ(OK, p.writeInt32(7));
    EXPECT_EQ("ffffffff 00000000 00000000 07000000", toHex(parcelBytes(p)));
}

TEST(ParcelPositionTest, GrowingTheSizeExposesZerosNotStaleBytes) {
    Parcel p;
    setParcelHex(&p, "ffffffff ffffffff");
    ASSERT_EQ(OK, p.setDataSize(4));
    // Growing back from 4 to 8 reaches the place where 0xff bytes stood before, so the size change
    // itself has to clear them.
    ASSERT_EQ(OK, p.setDataSize(8));
    EXPECT_EQ("ffffffff 00000000", toHex(parcelBytes(p)));
}

TEST(ParcelPositionTest, SetDataCopiesTheBytesAndRewinds) {
    Bytes source = fromHex("01000000 02000000");
    Parcel p;
    // Moves the position to 4 first, so the check for 0 below proves that setData rewinds.
    ASSERT_EQ(OK, p.writeInt32(5));
    ASSERT_EQ(OK, p.setData(source.data(), source.size()));
    // Changes the caller's buffer after the call. Had the parcel kept a pointer to it, the first
    // byte would now read 7f.
    source[0] = 0x7f;
    EXPECT_EQ(0u, p.dataPosition());
    EXPECT_EQ("01000000 02000000", toHex(parcelBytes(p)));
}

TEST(ParcelPositionTest, AppendFromCopiesARangeAndRefusesOneOutsideTheSource) {
    Parcel source;
    setParcelHex(&source, "01000000 02000000 03000000");
    Parcel p;
    // Offset 4 and length 8 select the second and third words of the 12-byte source.
    ASSERT_EQ(OK, p.appendFrom(&source, 4, 8));
    EXPECT_EQ("02000000 03000000", toHex(parcelBytes(p)));
    // The range starts inside the source but ends at 8 + 8 = 16, past its 12 bytes; the next one
    // already starts beyond the end.
    EXPECT_EQ(BAD_VALUE, p.appendFrom(&source, 8, 8));
    EXPECT_EQ(BAD_VALUE, p.appendFrom(&source, 16, 4));
    // The two refused calls must have added nothing to the 8 bytes appended before.
    EXPECT_EQ(8u, p.dataSize());
}

TEST(ParcelPositionDeathTest, PositionAboveInt32MaxAborts) {
    // The threadsafe style runs the death test in a freshly started copy of the test program,
    // which does not depend on the state of threads in this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Parcel p;
    // The sum is made in size_t, since INT32_MAX + 1 would overflow as an int.
    EXPECT_DEATH(p.setDataPosition(size_t{INT32_MAX} + 1), "");
}

// --- Encodings ----------------------------------------------------------------------------------

TEST(ParcelEncodingTest, ElementsHaveTheirWireBytes) {
    struct Case {
        const char* name;
        std::function<status_t(Parcel*)> write;
        const char* hex;
    };
    // Words are little-endian, so 10000, which is 0x2710, is stored as 10 27 00 00. Null strings
    // and null vectors are the single word -1, while empty ones have length 0. An empty string
    // still carries its terminator, padded to 4 bytes, but an empty vector has nothing after its
    // count.
    const std::vector<Case> cases = {
            {"int32 10000", [](Parcel* p) { return p->writeInt32(10000); }, "10270000"},
            {"int32 -1", [](Parcel* p) { return p->writeInt32(-1); }, "ffffffff"},
            {"true", [](Parcel* p) { return p->writeBool(true); }, "01000000"},
            {"false", [](Parcel* p) { return p->writeBool(false); }, "00000000"},
            {"empty string", [](Parcel* p) { return p->writeString16(String16()); },
             "00000000 00000000"},
            {"\"ab\"", [](Parcel* p) { return p->writeString16(String16("ab")); },
             "02000000 61006200 00000000"},
            {"\"abc\"", [](Parcel* p) { return p->writeString16(String16("abc")); },
             "03000000 61006200 63000000"},
            {"null string", [](Parcel* p) { return p->writeString16(std::unique_ptr<String16>()); },
             "ffffffff"},
            {"bytes 01..05",
             [](Parcel* p) {
                 // The count is 5, not the padded size. Three zero bytes follow the payload to
                 // reach the next word, so the whole takes 4 + 8 = 12 bytes.
                 return p->writeByteVector(std::vector<uint8_t>{1, 2, 3, 4, 5});
             },
             "05000000 01020304 05000000"},
            {"signed bytes",
             [](Parcel* p) {
                 // Elements are packed as single bytes, so -1 is one ff and not a word of its own;
                 // two pad bytes complete the word.
                 return p->writeByteVector(std::vector<int8_t>{-1, 2});
             },
             "02000000 ff020000"},
            {"empty bytes", [](Parcel* p) { return p->writeByteVector(std::vector<uint8_t>()); },
             "00000000"},
            {"null bytes",
             [](Parcel* p) { return p->writeByteVector(std::unique_ptr<std::vector<uint8_t>>()); },
             "ffffffff"},
            {"strings {\"ab\", \"\"}",
             [](Parcel* p) {
                 // After the count each string keeps its own length, terminator and padding: 4 for
                 // the count, 12 for "ab" and 8 for the empty string make 24 bytes.
                 return p->writeString16Vector(std::vector<String16>{String16("ab"), String16()});
             },
             "02000000 02000000 61006200 00000000 00000000 00000000"},
            {"null strings",
             [](Parcel* p) {
                 // A null outer pointer is written as the one word -1, with no elements after it.
                 return p->writeString16Vector(
                         std::unique_ptr<std::vector<std::unique_ptr<String16>>>());
             },
             "ffffffff"},
            {"out-vector size 3",
             [](Parcel* p) { return p->writeVectorSize(std::vector<String16>(3)); }, "03000000"},
            {"null out-vector",
             [](Parcel* p) { return p->writeVectorSize(std::unique_ptr<std::vector<uint8_t>>()); },
             "ffffffff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parcel p;
        // Each case gets a new parcel, so the bytes compared below come from this one write.
        ASSERT_EQ(OK, c.write(&p));
        EXPECT_EQ(toHex(fromHex(c.hex)), toHex(parcelBytes(p)));
    }
}

TEST(ParcelEncodingTest, PadBytesAreZeroWhenWritingOverOldData) {
    Parcel p;
    // Filling leaves the position at 0, so the writes below land on the old 0xff bytes and do not
    // append after them.
    setParcelHex(&p, "ffffffff ffffffff ffffffff ffffffff ffffffff");
    ASSERT_EQ(OK, p.writeString16(String16("a")));
    // The string fills its word with one unit and the terminator. The one-byte vector needs three
    // pad bytes, and those must be cleared instead of showing the ff underneath.
    ASSERT_EQ(OK, p.writeByteVector(std::vector<uint8_t>{1}));
    // Writing within existing data does not cut it short: the writes end at offset 16, and the
    // fifth word survives.
    EXPECT_EQ("01000000 61000000 01000000 01000000 ffffffff", toHex(parcelBytes(p)));
}

// --- Round trips --------------------------------------------------------------------------------

TEST(ParcelRoundTripTest, Int32AndBool) {
    const std::vector<int32_t> ints = {0, 1, -1, 10000, INT32_MIN, INT32_MAX};
    Parcel p;
    for (int32_t v : ints) ASSERT_EQ(OK, p.writeInt32(v));
    ASSERT_EQ(OK, p.writeBool(true));
    ASSERT_EQ(OK, p.writeBool(false));
    p.setDataPosition(0);
    for (int32_t v : ints) {
        int32_t read = 0;
        EXPECT_EQ(OK, p.readInt32(&read));
        EXPECT_EQ(v, read);
    }
    // Starts as false so that the true has to come from the read; the true it then holds does the
    // same for the false that follows.
    bool flag = false;
    EXPECT_EQ(OK, p.readBool(&flag));
    EXPECT_TRUE(flag);
    EXPECT_EQ(OK, p.readBool(&flag));
    EXPECT_FALSE(flag);
    EXPECT_EQ(0u, p.dataAvail());
}

TEST(ParcelRoundTripTest, AnyNonZeroWordReadsAsTrue) {
    Parcel p;
    // The words are 2, -1, one with only the top bit set, and 0. Comparing with 1 or looking at
    // the low byte alone would get at least one of them wrong.
    setParcelHex(&p, "02000000 ffffffff 00000080 00000000");
    EXPECT_TRUE(p.readBool());
    EXPECT_TRUE(p.readBool());
    EXPECT_TRUE(p.readBool());
    EXPECT_FALSE(p.readBool());
}

TEST(ParcelRoundTripTest, String16KeepsEveryCodeUnit) {
    // The emoji takes two units as a surrogate pair. The value with the embedded zero is built
    // with an explicit length, as a plain literal would end at the zero.
    const std::vector<std::u16string> values = {u"",
                                                u"a",
                                                u"ab",
                                                u"abc",
                                                u"com.example.app",
                                                u"\u00e9\u4e2d",
                                                u"\U0001F600",
                                                std::u16string(u"a\0b", 3),
                                                std::u16string(1000, u'x')};
    for (const std::u16string& value : values) {
        SCOPED_TRACE(::testing::PrintToString(value.size()) + " units");
        Parcel p;
        ASSERT_EQ(OK, p.writeString16(str16(value)));
        // Length word plus units and terminator, rounded up to 4. For 2 units that is (2 + 1) * 2
        // = 6, rounded to 8, so 12 bytes; for 1000 units it is 2002, rounded to 2004, so 2008.
        EXPECT_EQ(4 + ((value.size() + 1) * 2 + 3) / 4 * 4, p.dataSize());
        p.setDataPosition(0);
        // Holds old text so that the empty value also proves the reader replaces what was there.
        String16 read("stale");
        EXPECT_EQ(OK, p.readString16(&read));
        EXPECT_EQ(value, u16(read));
        EXPECT_EQ(0u, p.dataAvail());

        // Reads the same bytes again through the nullable form, which must hand back an object
        // even for the empty string; null is kept for a negative length.
        p.setDataPosition(0);
        std::unique_ptr<String16> nullable;
        EXPECT_EQ(OK, p.readString16(&nullable));
        ASSERT_NE(nullptr, nullable);
        EXPECT_EQ(value, u16(*nullable));
    }
}

TEST(ParcelRoundTripTest, NullString16StaysNullInTheNullableForm) {
    Parcel p;
    ASSERT_EQ(OK, p.writeString16(std::unique_ptr<String16>()));
    p.setDataPosition(0);
    // Starts as a real string, so a null afterwards shows that the reader dropped it.
    auto read = std::make_unique<String16>("stale");
    EXPECT_EQ(OK, p.readString16(&read));
    EXPECT_EQ(nullptr, read);
    // Only the length word is consumed, since a null string has no terminator or padding behind
    // it.
    EXPECT_EQ(4u, p.dataPosition());
}

TEST(ParcelRoundTripTest, String16VectorReplacesTheReadersContents) {
    const std::vector<std::vector<std::u16string>> values = {
            {}, {u""}, {u"com.example.app"}, {u"a", u"bc", u"", u"def"}};
    for (const auto& value : values) {
        SCOPED_TRACE(::testing::PrintToString(value.size()) + " elements");
        std::vector<String16> written;
        for (const auto& s : value) written.push_back(str16(s));
        Parcel p;
        ASSERT_EQ(OK, p.writeString16Vector(written));
        p.setDataPosition(0);
        // Five elements are more than any of the written vectors has, so the reader must shrink
        // its target in each case and not just overwrite the front.
        std::vector<String16> read = {String16("x"), String16("y"), String16("z"), String16("w"),
                                      String16("v")};
        EXPECT_EQ(OK, p.readString16Vector(&read));
        EXPECT_EQ(value, u16(read));
        EXPECT_EQ(0u, p.dataAvail());
    }
}

// Puts a null vector and a vector with a null element in one parcel. Both are marked by the word
// -1, and its place tells whether the vector or an element is meant.
TEST(ParcelRoundTripTest, NullableString16VectorKeepsNullVectorAndNullElements) {
    using Nullable = std::unique_ptr<std::vector<std::unique_ptr<String16>>>;
    Parcel p;
    ASSERT_EQ(OK, p.writeString16Vector(Nullable()));
    Nullable mixed = std::make_unique<std::vector<std::unique_ptr<String16>>>();
    mixed->push_back(nullptr);
    mixed->push_back(std::make_unique<String16>("a"));
    ASSERT_EQ(OK, p.writeString16Vector(mixed));
    p.setDataPosition(0);

    // Not null at first, so the first read has to reset it. The second read then starts from a
    // null pointer and has to create the vector itself.
    Nullable read = std::make_unique<std::vector<std::unique_ptr<String16>>>();
    EXPECT_EQ(OK, p.readString16Vector(&read));
    EXPECT_EQ(nullptr, read);
    EXPECT_EQ(OK, p.readString16Vector(&read));
    ASSERT_NE(nullptr, read);
    // A null element still counts and keeps its place, so "a" stays at index 1.
    ASSERT_EQ(2u, read->size());
    EXPECT_EQ(nullptr, (*read)[0]);
    ASSERT_NE(nullptr, (*read)[1]);
    EXPECT_EQ(u"a", u16(*(*read)[1]));
    EXPECT_EQ(0u, p.dataAvail());
}

TEST(ParcelRoundTripTest, ByteVectorsOfEveryPaddingKeepTheirBytes) {
    // The sizes cover each remainder modulo 4, and so paddings of 0, 3, 2 and 1 bytes, as well as
    // an empty payload.
    for (size_t size : {0, 1, 2, 3, 4, 5, 20}) {
        SCOPED_TRACE(::testing::PrintToString(size) + " bytes");
        std::vector<uint8_t> bytes(size);
        // Starting at 0xf0 gives bytes that are negative as int8_t, which would show a mix-up of
        // signs. At size 20 the values wrap, so index 16 holds 0.
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(0xf0 + i);
        std::vector<int8_t> signedBytes(bytes.begin(), bytes.end());
        Parcel p;
        ASSERT_EQ(OK, p.writeByteVector(bytes));
        ASSERT_EQ(OK, p.writeByteVector(signedBytes));
        // Two vectors of the same size, each a count plus its padded payload: for 5 bytes 2 * (4 +
        // 8) = 24.
        EXPECT_EQ(2 * (4 + (size + 3) / 4 * 4), p.dataSize());
        p.setDataPosition(0);

        // The old contents have to be replaced and not appended to, also when the vector read is
        // empty.
        std::vector<uint8_t> read = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
        EXPECT_EQ(OK, p.readByteVector(&read));
        EXPECT_EQ(bytes, read);
        std::vector<int8_t> readSigned = {9};
        EXPECT_EQ(OK, p.readByteVector(&readSigned));
        EXPECT_EQ(signedBytes, readSigned);
        // The second vector was found where the first one ended, so the padding was skipped as
        // well as written.
        EXPECT_EQ(0u, p.dataAvail());
    }
}

TEST(ParcelRoundTripTest, NullableByteVectorsKeepNull) {
    Parcel p;
    ASSERT_EQ(OK, p.writeByteVector(std::unique_ptr<std::vector<uint8_t>>()));
    ASSERT_EQ(OK, p.writeByteVector(std::make_unique<std::vector<uint8_t>>(3, 7)));
    ASSERT_EQ(OK, p.writeByteVector(std::unique_ptr<std::vector<int8_t>>()));
    ASSERT_EQ(OK, p.writeByteVector(std::make_unique<std::vector<int8_t>>(2, -1)));
    p.setDataPosition(0);

    // The pointer goes from a vector to null and then back to a new vector, so the reader has to
    // release and allocate in turn; the signed pair below repeats this.
    auto bytes = std::make_unique<std::vector<uint8_t>>(1, 1);
    EXPECT_EQ(OK, p.readByteVector(&bytes));
    EXPECT_EQ(nullptr, bytes);
    EXPECT_EQ(OK, p.readByteVector(&bytes));
    ASSERT_NE(nullptr, bytes);
    EXPECT_EQ(std::vector<uint8_t>(3, 7), *bytes);
    auto signedBytes = std::make_unique<std::vector<int8_t>>(1, 1);
    EXPECT_EQ(OK, p.readByteVector(&signedBytes));
    EXPECT_EQ(nullptr, signedBytes);
    EXPECT_EQ(OK, p.readByteVector(&signedBytes));
    ASSERT_NE(nullptr, signedBytes);
    EXPECT_EQ(std::vector<int8_t>(2, -1), *signedBytes);
}

// --- Hostile bytes ------------------------------------------------------------------------------

// Hostile counts go up to INT32_MAX: a reader that sized memory by one would take gigabytes, so
// every case runs under a guard that stops the process at the first large allocation instead.
class ParcelHostileTest : public ::testing::Test {
private:
    // gtest builds a fixture for each test and destroys it afterwards, so the guard spans the
    // whole test body, case tables included.
    AllocationProbe mGuard{64 * 1024};
};

// The plain reader has no way to express null, so a negative length is an error here, and a
// refused string comes out empty.
TEST_F(ParcelHostileTest, String16Reader) {
    struct Case {
        const char* name;
        const char* hex;
        status_t status;
        size_t position;
        std::u16string value;
    };
    // The position tells how far the reader got: 0 if the length word is not there in full, 4 if
    // the length is bad or the payload does not fit, and past the padded payload if only the
    // terminator is wrong. With length 2 and units a, b, c the third unit should be zero; 4 + 8
    // bytes are consumed by then, hence 12.
    const std::vector<Case> cases = {
            {"well formed", "01000000 61000000", OK, 8, u"a"},
            {"length -1", "ffffffff 61000000", UNEXPECTED_NULL, 4, u""},
            {"length -2", "feffffff 61000000", UNEXPECTED_NULL, 4, u""},
            {"length INT32_MAX", "ffffff7f 61000000", UNEXPECTED_NULL, 4, u""},
            {"payload longer than the data", "05000000 61006200 63006400", UNEXPECTED_NULL, 4, u""},
            {"terminator cut off", "02000000 61006200", UNEXPECTED_NULL, 4, u""},
            {"exhausted parcel", "", UNEXPECTED_NULL, 0, u""},
            {"length word cut short", "0100", UNEXPECTED_NULL, 0, u""},
            {"no terminator", "01000000 61006200", UNEXPECTED_NULL, 8, u""},
            {"no terminator, longer string", "02000000 61006200 63000000", UNEXPECTED_NULL, 12,
             u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parcel p;
        setParcelHex(&p, c.hex);
        // Preset so that a failing case shows the old text being cleared and not left for the
        // caller to use.
        String16 read("stale");
        EXPECT_EQ(c.status, p.readString16(&read));
        EXPECT_EQ(c.position, p.dataPosition());
        EXPECT_EQ(c.value, u16(read));

        // The form that returns the string must move the position in the same way, but it has no
        // status: its caller cannot tell a refused string from an empty one.
        p.setDataPosition(0);
        EXPECT_EQ(c.value, u16(p.readString16()));
        EXPECT_EQ(c.position, p.dataPosition());
    }
}

TEST_F(ParcelHostileTest, NullableString16Reader) {
    struct Case {
        const char* name;
        const char* hex;
        status_t status;
        bool null;
    };
    // A negative length, such as f6ffffff for -10, counts as a proper null with OK. A missing
    // length and a broken payload leave null as well, so only the status separates these from a
    // null that was sent.
    const std::vector<Case> cases = {
            {"length -1", "ffffffff", OK, true},
            {"any negative length", "f6ffffff", OK, true},
            {"length missing", "", NOT_ENOUGH_DATA, true},
            {"payload longer than the data", "03000000 61006200", UNEXPECTED_NULL, true},
            {"no terminator", "01000000 61006200", UNEXPECTED_NULL, true},
            {"well formed", "00000000 00000000", OK, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parcel p;
        setParcelHex(&p, c.hex);
        auto read = std::make_unique<String16>("stale");
        EXPECT_EQ(c.status, p.readString16(&read));
        EXPECT_EQ(c.null, read == nullptr);
    }
}

// A failure can leave the caller's vector partly filled, so its contents are to be used only after
// OK.
TEST_F(ParcelHostileTest, String16VectorReader) {
    struct Case {
        const char* name;
        const char* hex;
        status_t status;
        std::vector<std::u16string> value;  // what the reader's vector holds afterwards
        size_t position;
    };
    // Equals what the reader's vector is preset to, so a case expecting it says the vector was not
    // touched.
    const std::vector<std::u16string> untouched = {u"keep", u"these"};
    // Elements are read in order up to the first bad one. In "null element" the vector stays at
    // two entries: the first is cleared by the failing read, the second is never reached and still
    // holds "these". With count 3 over 8 bytes, "a" is read up to offset 12 and the next length
    // word is missing there.
    const std::vector<Case> cases = {
            {"count missing", "", NOT_ENOUGH_DATA, untouched, 0},
            {"count cut short", "0100", NOT_ENOUGH_DATA, untouched, 0},
            {"count -1", "ffffffff", UNEXPECTED_NULL, untouched, 4},
            {"count -5", "fbffffff 00000000 00000000", UNEXPECTED_NULL, untouched, 4},
            // The data could hold both elements, so the vector is sized first, as on a device.
            {"second element overruns",
             "02000000 01000000 61000000 05000000 62000000",
             UNEXPECTED_NULL,
             {u"a", u""},
             16},
            {"null element",
             "02000000 ffffffff 01000000 61000000 00000000",
             UNEXPECTED_NULL,
             {u"", u"these"},
             8},
            {"element without terminator",
             "01000000 01000000 61006200",
             UNEXPECTED_NULL,
             {u""},
             12},
            // Counts the data cannot hold fail at the first missing element, sizing nothing.
            {"count overruns the data", "03000000 01000000 61000000", UNEXPECTED_NULL, untouched,
             12},
            {"count INT32_MAX", "ffffff7f", UNEXPECTED_NULL, untouched, 4},
            {"count INT32_MAX with elements", "ffffff7f 01000000 61000000 00000000 00000000",
             UNEXPECTED_NULL, untouched, 20},
            {"empty vector", "00000000", OK, {}, 4},
            {"well formed", "02000000 01000000 61000000 00000000 00000000", OK, {u"a", u""}, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parcel p;
        setParcelHex(&p, c.hex);
        std::vector<String16> read = {String16("keep"), String16("these")};
        EXPECT_EQ(c.status, p.readString16Vector(&read));
        EXPECT_EQ(c.value, u16(read));
        EXPECT_EQ(c.position, p.dataPosition());
    }
}

// This reader keeps no partial result: when an element fails, the whole vector is reset to null.
TEST_F(ParcelHostileTest, NullableString16VectorReader) {
    struct Case {
        const char* name;
        const char* hex;
        status_t status;
        bool null;
    };
    // The status comes from the element that failed. With count 3 over one null element, the
    // second has no length word, which gives NOT_ENOUGH_DATA; an element whose length is there but
    // whose text is broken gives UNEXPECTED_NULL.
    const std::vector<Case> cases = {
            {"count missing", "", NOT_ENOUGH_DATA, true},
            {"count -1", "ffffffff", OK, true},
            {"any negative count", "80808080", OK, true},
            {"data ends before an element", "03000000 ffffffff", NOT_ENOUGH_DATA, true},
            {"element payload cut short", "02000000 01000000 6100", UNEXPECTED_NULL, true},
            {"element without terminator", "01000000 01000000 61006200", UNEXPECTED_NULL, true},
            {"count INT32_MAX", "ffffff7f ffffffff", NOT_ENOUGH_DATA, true},
            {"null elements", "02000000 ffffffff ffffffff", OK, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parcel p;
        setParcelHex(&p, c.hex);
        // Holds a vector at first, so a null afterwards is the reader's doing.
        auto read = std::make_unique<std::vector<std::unique_ptr<String16>>>(1);
        EXPECT_EQ(c.status, p.readString16Vector(&read));
        EXPECT_EQ(c.null, read == nullptr);
    }
}

// The count is checked against the bytes left before anything is copied, so a refused read keeps
// the caller's old bytes and stops right after the count, at 4.
TEST_F(ParcelHostileTest, ByteVectorReader) {
    struct Case {
        const char* name;
        const char* hex;
        status_t status;
        std::vector<uint8_t> value;  // what the reader's vector holds afterwards
        size_t position;
    };
    const std::vector<uint8_t> old = {0xaa, 0xbb};
    // The padded size has to be there, not just the payload: in "padding missing" all five bytes
    // are present, but the 3 pad bytes are not, and the read is refused.
    const std::vector<Case> cases = {
            {"count missing", "", NOT_ENOUGH_DATA, old, 0},
            {"count -1", "ffffffff 00000000", UNEXPECTED_NULL, old, 4},
            {"count -100", "9cffffff 00000000", UNEXPECTED_NULL, old, 4},
            {"payload longer than the data", "05000000 01020304", BAD_VALUE, old, 4},
            {"padding missing", "05000000 01020304 05", BAD_VALUE, old, 4},
            {"count INT32_MAX", "ffffff7f 01020304", BAD_VALUE, old, 4},
            {"count 0", "00000000", OK, {}, 4},
            {"well formed", "05000000 01020304 05000000", OK, {1, 2, 3, 4, 5}, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parcel p;
        setParcelHex(&p, c.hex);
        std::vector<uint8_t> read = old;
        EXPECT_EQ(c.status, p.readByteVector(&read));
        EXPECT_EQ(c.value, read);
        EXPECT_EQ(c.position, p.dataPosition());

        p.setDataPosition(0);
        // The signed reader has to give the same status and bytes; the expected values are
        // converted in the same way as the old ones.
        std::vector<int8_t> readSigned(old.begin(), old.end());
        EXPECT_EQ(c.status, p.readByteVector(&readSigned));
        EXPECT_EQ(std::vector<int8_t>(c.value.begin(), c.value.end()), readSigned);
    }
}

TEST_F(ParcelHostileTest, NullableByteVectorReader) {
    struct Case {
        const char* name;
        const char* hex;
        status_t status;
        bool null;
        std::vector<uint8_t> value;  // when not null
    };
    // This differs from the plain reader on a payload that does not fit: there the old bytes stay,
    // here they are lost although the call fails.
    const std::vector<Case> cases = {
            // A missing count leaves the reader's vector as it was.
            {"count missing", "", NOT_ENOUGH_DATA, false, {0xaa}},
            {"count -1", "ffffffff", OK, true, {}},
            // A payload that is not there leaves an empty vector behind.
            {"payload longer than the data", "05000000 01020304", BAD_VALUE, false, {}},
            {"count INT32_MAX", "ffffff7f", BAD_VALUE, false, {}},
            {"well formed", "02000000 01020000", OK, false, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parcel p;
        setParcelHex(&p, c.hex);
        // The one preset byte tells the outcomes apart: it is still there if the vector was left
        // alone, and gone if it was emptied or replaced.
        auto read = std::make_unique<std::vector<uint8_t>>(1, 0xaa);
        EXPECT_EQ(c.status, p.readByteVector(&read));
        // An ASSERT, because the vector is dereferenced below and a null must end the test first.
        ASSERT_EQ(c.null, read == nullptr);
        if (!c.null) {
            EXPECT_EQ(c.value, *read);
        }
    }
}

// The size word announces how many elements the caller's out-vector has, with no elements behind
// it: size 3 is accepted although the parcel ends there.
TEST_F(ParcelHostileTest, OutVectorSizeReader) {
    struct Case {
        const char* name;
        const char* hex;
        status_t status;
        size_t size;
    };
    const std::vector<Case> cases = {
            {"size missing", "", NOT_ENOUGH_DATA, 1},
            {"size -1", "ffffffff", UNEXPECTED_NULL, 1},
            {"size 0", "00000000", OK, 0},
            {"size 3", "03000000", OK, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parcel p;
        setParcelHex(&p, c.hex);
        // One element is a size that no successful case gives, so finding 1 afterwards means that
        // the refused read left the vector alone.
        std::vector<String16> out(1);
        EXPECT_EQ(c.status, p.resizeOutVector(&out));
        EXPECT_EQ(c.size, out.size());
    }
}

// Every reader below is handed a count the data cannot back. None may size memory by it: a
// device would try to allocate up to 16 GiB here.
TEST_F(ParcelHostileTest, CountsTheDataCannotHoldAllocateNothingLarge) {
    struct Case {
        const char* name;
        std::function<status_t(const Parcel&)> read;
        status_t status;
    };
    // The 12 bytes behind the count are an empty string of 8 bytes and the word -1. The plain
    // string reader takes the first and fails on the null; the nullable one accepts both and then
    // runs out of data. The byte readers refuse at once, as the count exceeds 12.
    const std::vector<Case> cases = {
            {"String16 vector",
             [](const Parcel& p) {
                 // The target starts empty in each of these readers, so memory for elements could
                 // only come from the call itself.
                 std::vector<String16> v;
                 return p.readString16Vector(&v);
             },
             UNEXPECTED_NULL},
            {"nullable String16 vector",
             [](const Parcel& p) {
                 std::unique_ptr<std::vector<std::unique_ptr<String16>>> v;
                 return p.readString16Vector(&v);
             },
             NOT_ENOUGH_DATA},
            {"byte vector",
             [](const Parcel& p) {
                 std::vector<uint8_t> v;
                 return p.readByteVector(&v);
             },
             BAD_VALUE},
            {"signed byte vector",
             [](const Parcel& p) {
                 std::vector<int8_t> v;
                 return p.readByteVector(&v);
             },
             BAD_VALUE},
            {"nullable byte vector",
             [](const Parcel& p) {
                 std::unique_ptr<std::vector<uint8_t>> v;
                 return p.readByteVector(&v);
             },
             BAD_VALUE},
            {"nullable signed byte vector",
             [](const Parcel& p) {
                 std::unique_ptr<std::vector<int8_t>> v;
                 return p.readByteVector(&v);
             },
             BAD_VALUE},
    };
    // Little-endian, these are INT32_MAX, 0x10000000 or 268435456, and 256. The last is a modest
    // count but still far more than the 12 bytes can back.
    for (const char* count : {"ffffff7f", "00000010", "00010000"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", count " + count);
            Parcel p;
            setParcelHex(&p, std::string(count) + " 00000000 00000000 ffffffff");
            // Set up only after the parcel is filled, so this tighter limit of 4096 covers the
            // read and not the preparation. It ends with the loop body, before the next case
            // builds its parcel.
            AllocationProbe probe(4096);
            EXPECT_EQ(c.status, c.read(p));
        }
    }
}

}  // namespace
}  // namespace morrowgate::testing
