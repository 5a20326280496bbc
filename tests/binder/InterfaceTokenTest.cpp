// The RPC header of an AIDL request: what writeInterfaceToken puts, what enforceInterface takes.
#include <binder/Binder.h>
#include <binder/Parcel.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ParcelBytes.h"

namespace morrowgate::testing {
namespace {

using android::OK;
using android::Parcel;
using android::String16;

// policy|gather, work source unset, 'SYST', then the descriptor "a.b".
constexpr const char* kTokenForAB = "00000080 ffffffff 54535953 03000000 61002e00 62000000";

// "a.b" has 3 units, which with the terminator take 8 bytes and need no padding, so the token is
// three header words, a length word and 8 bytes, 24 in all.
TEST(InterfaceTokenTest, TokenIsPolicyWorkSourceSystemHeaderAndDescriptor) {
    Parcel p;
    ASSERT_EQ(OK, p.writeInterfaceToken(String16("a.b")));
    // The constant goes through fromHex and back, so its own spacing cannot decide the comparison.
    EXPECT_EQ(toHex(fromHex(kTokenForAB)), toHex(parcelBytes(p)));
}

// The token is read from offset 0 against the expected "a.b". The first two words may hold other
// values, while the third word and the descriptor have to match.
TEST(InterfaceTokenTest, EnforceInterfaceChecksHeaderAndDescriptorOnly) {
    struct Case {
        const char* name;
        std::string hex;
        bool accepted;
    };
    // Each refused case breaks one thing about the token. In "descriptor without terminator" the
    // length says 3, but the unit after "a.b" is 0x0063 where a zero is required, so it is refused
    // although its three units match.
    const std::vector<Case> cases = {
            {"own token", kTokenForAB, true},
            {"other policy and work source",
             "07000000 39300000 54535953 03000000 61002e00 62000000", true},
            {"vendor header", "00000080 ffffffff 52444e56 03000000 61002e00 62000000", false},
            {"token cut before the header", "00000080 ffffffff", false},
            {"empty parcel", "", false},
            {"descriptor differs in one unit",
             "00000080 ffffffff 54535953 03000000 61002e00 63000000", false},
            {"descriptor is a prefix", "00000080 ffffffff 54535953 01000000 61000000", false},
            {"descriptor is longer",
             "00000080 ffffffff 54535953 04000000 61002e00 62006300 00000000", false},
            {"descriptor cut off", "00000080 ffffffff 54535953 03000000 61002e00", false},
            {"descriptor without terminator",
             "00000080 ffffffff 54535953 03000000 61002e00 62006300", false},
            {"null descriptor", "00000080 ffffffff 54535953 ffffffff", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parcel p;
        // No rewind follows, so this relies on setParcelHex leaving the position at the start.
        setParcelHex(&p, c.hex);
        EXPECT_EQ(c.accepted, p.enforceInterface(String16("a.b")));
    }
}

// The token fills bytes 0 to 24, so the argument is found only if enforceInterface consumes the
// descriptor's terminator too and stops exactly at 24.
TEST(InterfaceTokenTest, ReadingStopsRightAfterAnAcceptedToken) {
    Parcel p;
    ASSERT_EQ(OK, p.writeInterfaceToken(String16("a.b")));
    ASSERT_EQ(OK, p.writeInt32(10000));
    p.setDataPosition(0);
    ASSERT_TRUE(p.enforceInterface(String16("a.b")));
    EXPECT_EQ(10000, p.readInt32());
}

// A missing or broken descriptor reads as length 0, so it passes for an empty expected one.
TEST(InterfaceTokenTest, MissingDescriptorMatchesAnEmptyOne) {
    // The three forms are a length of -1, a real empty string, and a parcel that ends right after
    // the header with no length word.
    for (const char* hex :
         {"00000080 ffffffff 54535953 ffffffff", "00000080 ffffffff 54535953 00000000 00000000",
          "00000080 ffffffff 54535953"}) {
        SCOPED_TRACE(hex);
        Parcel p;
        setParcelHex(&p, hex);
        EXPECT_TRUE(p.enforceInterface(String16()));
    }
}

// A local binder whose descriptor is chosen by the test, so that checkInterface has something to
// compare the token with.
class NamedBinder : public android::BBinder {
public:
    explicit NamedBinder(const char* name) : mName(name) {}
    const String16& getInterfaceDescriptor() const override { return mName; }

private:
    // The getter returns a reference, so the string has to be kept here for as long as the binder
    // lives.
    const String16 mName;
};

TEST(InterfaceTokenTest, CheckInterfaceComparesWithTheBindersDescriptor) {
    android::sp<NamedBinder> ab = new NamedBinder("a.b");
    android::sp<NamedBinder> other = new NamedBinder("a.c");
    Parcel p;
    ASSERT_EQ(OK, p.writeInterfaceToken(String16("a.b")));
    p.setDataPosition(0);
    EXPECT_TRUE(p.checkInterface(ab.get()));
    // The first check has moved past the token. Without this rewind the second would fail for lack
    // of data and not because "a.c" differs from "a.b".
    p.setDataPosition(0);
    EXPECT_FALSE(p.checkInterface(other.get()));
}

}  // namespace
}  // namespace morrowgate::testing
