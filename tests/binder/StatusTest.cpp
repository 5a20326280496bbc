// binder::Status: its factories, its reply encoding in both directions, and its text.
#include <binder/Status.h>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ParcelBytes.h"

namespace morrowgate::testing {
namespace {

using android::Parcel;
using android::status_t;
using android::String8;
using android::binder::Status;

// Checked through the public getters: a transaction failure carries a status_t and
// EX_SERVICE_SPECIFIC the service's own number, and the getter that does not apply reads 0, which
// is also android::OK.
TEST(StatusTest, FactoriesSetExceptionErrorCodeAndMessage) {
    struct Case {
        const char* name;
        std::function<Status()> make;
        int32_t exception;
        status_t transactionError;
        int32_t serviceSpecificError;
        const char* message;
    };
    // fromStatusT turns OK into EX_NONE and a nonzero value, a positive one too, into
    // EX_TRANSACTION_FAILED with the value kept: 5 gives transactionError 5. EX_TRANSACTION_FAILED
    // given as a bare exception code brings no status_t, so FAILED_TRANSACTION is filled in;
    // otherwise a failed status would report OK as its error.
    const std::vector<Case> cases = {
            {"ok", [] { return Status::ok(); }, Status::EX_NONE, android::OK, 0, ""},
            {"default", [] { return Status(); }, Status::EX_NONE, android::OK, 0, ""},
            {"from EX_NONE", [] { return Status::fromExceptionCode(Status::EX_NONE); },
             Status::EX_NONE, android::OK, 0, ""},
            {"from EX_NULL_POINTER",
             [] { return Status::fromExceptionCode(Status::EX_NULL_POINTER); },
             Status::EX_NULL_POINTER, android::OK, 0, ""},
            {"from EX_SECURITY with message",
             [] { return Status::fromExceptionCode(Status::EX_SECURITY, "denied"); },
             Status::EX_SECURITY, android::OK, 0, "denied"},
            {"from EX_TRANSACTION_FAILED",
             [] { return Status::fromExceptionCode(Status::EX_TRANSACTION_FAILED); },
             Status::EX_TRANSACTION_FAILED, android::FAILED_TRANSACTION, 0, ""},
            {"service specific", [] { return Status::fromServiceSpecificError(7, "x"); },
             Status::EX_SERVICE_SPECIFIC, android::OK, 7, "x"},
            {"from OK", [] { return Status::fromStatusT(android::OK); }, Status::EX_NONE,
             android::OK, 0, ""},
            {"from BAD_VALUE", [] { return Status::fromStatusT(android::BAD_VALUE); },
             Status::EX_TRANSACTION_FAILED, android::BAD_VALUE, 0, ""},
            {"from a positive status_t", [] { return Status::fromStatusT(5); },
             Status::EX_TRANSACTION_FAILED, 5, 0, ""},
            {"setFromStatusT drops the message",
             [] {
                 // Starting from a status that already has an exception and a text shows that
                 // setFromStatusT replaces the whole state: neither EX_SECURITY nor "denied" may
                 // survive beside DEAD_OBJECT.
                 Status s = Status::fromExceptionCode(Status::EX_SECURITY, "denied");
                 s.setFromStatusT(android::DEAD_OBJECT);
                 return s;
             },
             Status::EX_TRANSACTION_FAILED, android::DEAD_OBJECT, 0, ""},
            {"setException(EX_TRANSACTION_FAILED)",
             [] {
                 Status s;
                 // Fills in FAILED_TRANSACTION as the factory does, and keeps the message it is
                 // given.
                 s.setException(Status::EX_TRANSACTION_FAILED, String8("m"));
                 return s;
             },
             Status::EX_TRANSACTION_FAILED, android::FAILED_TRANSACTION, 0, "m"},
            {"setServiceSpecificError",
             [] {
                 Status s;
                 // A negative service code is allowed and is not taken for a status_t: -3 comes
                 // back unchanged while transactionError stays OK.
                 s.setServiceSpecificError(-3, String8("m"));
                 return s;
             },
             Status::EX_SERVICE_SPECIFIC, android::OK, -3, "m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Status s = c.make();
        EXPECT_EQ(c.exception, s.exceptionCode());
        EXPECT_EQ(c.exception == Status::EX_NONE, s.isOk());
        EXPECT_EQ(c.transactionError, s.transactionError());
        EXPECT_EQ(c.serviceSpecificError, s.serviceSpecificErrorCode());
        // Compares the characters; EXPECT_EQ on two char pointers would compare addresses.
        EXPECT_STREQ(c.message, s.exceptionMessage().string());
    }
}

// The encoding is a row of little-endian 32-bit words: the exception code, then, unless it is
// EX_NONE, the UTF-16 message and a stack trace size of 0. EX_SERVICE_SPECIFIC appends its code,
// EX_PARCELABLE a blob size of 0.
TEST(StatusTest, WriteToParcelPutsTheReplyHeader) {
    struct Case {
        const char* name;
        Status status;
        status_t result;
        const char* hex;
    };
    // EX_SECURITY "ab" traced: ffffffff is -1, 02000000 the length in UTF-16 units, 61006200 the
    // letters, then the terminator padded to four bytes and the stack trace size, 20 bytes in all.
    // For "x" the letter and its terminator share 78000000, so one word fewer is needed before the
    // service code 7.
    const std::vector<Case> cases = {
            {"ok", Status::ok(), android::OK, "00000000"},
            {"EX_NULL_POINTER", Status::fromExceptionCode(Status::EX_NULL_POINTER), android::OK,
             "fcffffff 00000000 00000000 00000000"},
            {"EX_SECURITY \"ab\"", Status::fromExceptionCode(Status::EX_SECURITY, "ab"),
             android::OK, "ffffffff 02000000 61006200 00000000 00000000"},
            {"EX_SERVICE_SPECIFIC 7 \"x\"", Status::fromServiceSpecificError(7, "x"), android::OK,
             "f8ffffff 01000000 78000000 00000000 07000000"},
            {"EX_PARCELABLE", Status::fromExceptionCode(Status::EX_PARCELABLE), android::OK,
             "f7ffffff 00000000 00000000 00000000 00000000"},
            {"transaction failure", Status::fromStatusT(android::UNKNOWN_TRANSACTION),
             android::UNKNOWN_TRANSACTION, ""},
            {"EX_TRANSACTION_FAILED", Status::fromExceptionCode(Status::EX_TRANSACTION_FAILED),
             android::FAILED_TRANSACTION, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parcel p;
        // A transaction failure is handed back to the caller and not encoded: UNKNOWN_TRANSACTION
        // becomes the return value, and the parcel is left as it was.
        EXPECT_EQ(c.result, c.status.writeToParcel(&p));
        EXPECT_EQ(toHex(fromHex(c.hex)), toHex(parcelBytes(p)));
    }
}

// Return value and Status must agree: a malformed header gives EX_TRANSACTION_FAILED with the same
// error that readFromParcel returns. A size is checked before the position moves by it, so a
// refused one leaves the position right behind its own word.
TEST(StatusTest, ReadFromParcelTakesWellFormedAndRejectsHostileHeaders) {
    struct Case {
        const char* name;
        const char* hex;
        status_t result;
        int32_t exception;  // of the Status afterwards
        int32_t errorCode;  // transactionError or serviceSpecificErrorCode
        const char* message;
        // The data position afterwards, which decides where the reply's own values are read from.
        size_t position;
    };
    constexpr int32_t kFailed = Status::EX_TRANSACTION_FAILED;
    // A reply header's size is added to the offset of its own word: 8 at offset 4 gives 12, and 0
    // gives 4, which leaves the size word itself unread. A stack trace of 8 whose word ends at 16
    // gives 24. The parcelable blob is counted like the reply header: 8 at offset 16 gives 24, and
    // the last word stays unread. The unknown code d6ffffff is -42 and is kept as it came.
    const std::vector<Case> cases = {
            {"empty reply", "", android::NOT_ENOUGH_DATA, kFailed, android::NOT_ENOUGH_DATA, "", 0},
            {"EX_NONE", "00000000 01000000", android::OK, Status::EX_NONE, 0, "", 4},
            // A Java peer's strict-mode header: its size counts its own word.
            {"reply header of 8", "80ffffff 08000000 aaaaaaaa 01000000", android::OK,
             Status::EX_NONE, 0, "", 12},
            {"reply header of 4", "80ffffff 04000000 01000000", android::OK, Status::EX_NONE, 0, "",
             8},
            {"reply header of 0", "80ffffff 00000000", android::OK, Status::EX_NONE, 0, "", 4},
            {"reply header filling the rest", "80ffffff 08000000 aaaaaaaa", android::OK,
             Status::EX_NONE, 0, "", 12},
            {"reply header past the end", "80ffffff 0c000000 aaaaaaaa", android::UNKNOWN_ERROR,
             kFailed, android::UNKNOWN_ERROR, "", 8},
            {"reply header negative", "80ffffff fcffffff aaaaaaaa", android::UNKNOWN_ERROR, kFailed,
             android::UNKNOWN_ERROR, "", 8},
            {"reply header size missing", "80ffffff", android::NOT_ENOUGH_DATA, kFailed,
             android::NOT_ENOUGH_DATA, "", 4},
            {"EX_NULL_POINTER", "fcffffff 00000000 00000000 00000000", android::OK,
             Status::EX_NULL_POINTER, 0, "", 16},
            {"message", "ffffffff 02000000 61006200 00000000 00000000", android::OK,
             Status::EX_SECURITY, 0, "ab", 20},
            {"null message", "fcffffff ffffffff 00000000", android::UNEXPECTED_NULL, kFailed,
             android::UNEXPECTED_NULL, "", 8},
            {"message missing", "fcffffff", android::UNEXPECTED_NULL, kFailed,
             android::UNEXPECTED_NULL, "", 4},
            {"message past the end", "fcffffff 09000000 61006200", android::UNEXPECTED_NULL,
             kFailed, android::UNEXPECTED_NULL, "", 8},
            // The stack trace's size counts from after its own word.
            {"stack trace skipped", "fcffffff 00000000 00000000 08000000 aaaaaaaa bbbbbbbb",
             android::OK, Status::EX_NULL_POINTER, 0, "", 24},
            {"stack trace missing", "fcffffff 00000000 00000000", android::NOT_ENOUGH_DATA, kFailed,
             android::NOT_ENOUGH_DATA, "", 12},
            {"stack trace negative", "fcffffff 00000000 00000000 ffffffff", android::UNKNOWN_ERROR,
             kFailed, android::UNKNOWN_ERROR, "", 16},
            {"stack trace past the end", "fcffffff 00000000 00000000 08000000 aaaaaaaa",
             android::UNKNOWN_ERROR, kFailed, android::UNKNOWN_ERROR, "", 16},
            {"service specific", "f8ffffff 01000000 78000000 00000000 07000000", android::OK,
             Status::EX_SERVICE_SPECIFIC, 7, "x", 20},
            {"service specific code missing", "f8ffffff 01000000 78000000 00000000",
             android::NOT_ENOUGH_DATA, kFailed, android::NOT_ENOUGH_DATA, "", 16},
            {"parcelable blob skipped",
             "f7ffffff 00000000 00000000 00000000 08000000 aaaaaaaa 01000000", android::OK,
             Status::EX_PARCELABLE, 0, "", 24},
            {"parcelable blob past the end", "f7ffffff 00000000 00000000 00000000 0c000000",
             android::UNKNOWN_ERROR, kFailed, android::UNKNOWN_ERROR, "", 20},
            {"unknown exception", "d6ffffff 00000000 00000000 00000000", android::OK, -42, 0, "",
             16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parcel p;
        setParcelHex(&p, c.hex);
        // A fresh Status is OK, so a rejected header has to turn it into a failure; returning an
        // error and leaving the object alone would not pass.
        Status s;
        EXPECT_EQ(c.result, s.readFromParcel(p));
        EXPECT_EQ(c.exception, s.exceptionCode());
        EXPECT_EQ(c.errorCode, c.exception == Status::EX_SERVICE_SPECIFIC
                                       ? s.serviceSpecificErrorCode()
                                       : s.transactionError());
        EXPECT_STREQ(c.message, s.exceptionMessage().string());
        EXPECT_EQ(c.position, p.dataPosition());
    }
}

// The statuses chosen are ones that writeToParcel encodes; a transaction failure puts nothing in
// the parcel and so has no round trip.
TEST(StatusTest, WrittenStatusReadsBackTheSame) {
    const std::vector<Status> statuses = {
            Status::ok(),
            Status::fromExceptionCode(Status::EX_ILLEGAL_ARGUMENT, "bad uid"),
            Status::fromExceptionCode(Status::EX_UNSUPPORTED_OPERATION),
            Status::fromServiceSpecificError(-12, "nope"),
    };
    for (const Status& written : statuses) {
        SCOPED_TRACE(written.toString8().string());
        Parcel p;
        ASSERT_EQ(android::OK, written.writeToParcel(&p));
        // Stands for the return values behind a status. Reading 99 back at the end shows that the
        // reader stopped exactly where the header ends, neither short of it nor beyond.
        ASSERT_EQ(android::OK, p.writeInt32(99));
        // Writing left the position at the end, where a read would find no data.
        p.setDataPosition(0);
        Status read;
        EXPECT_EQ(android::OK, read.readFromParcel(p));
        EXPECT_EQ(written.exceptionCode(), read.exceptionCode());
        EXPECT_EQ(written.serviceSpecificErrorCode(), read.serviceSpecificErrorCode());
        EXPECT_STREQ(written.exceptionMessage().string(), read.exceptionMessage().string());
        EXPECT_EQ(99, p.readInt32());
    }
}

// The form is Status(number, name): 'message'. A service code or transaction error goes inside the
// quotes ahead of the message, as in '7: x', and its colon and space remain when there is no
// message.
TEST(StatusTest, ToString8NamesExceptionAndError) {
    struct Case {
        Status status;
        const char* text;
    };
    // -129 is EX_TRANSACTION_FAILED. The status_t -5 has no name here, so its text is the C
    // library's wording for error 5, which this case depends on. -42 has no exception name, so the
    // number is printed in its place.
    const std::vector<Case> cases = {
            {Status::ok(), "No error"},
            {Status::fromExceptionCode(Status::EX_NULL_POINTER), "Status(-4, EX_NULL_POINTER): ''"},
            {Status::fromExceptionCode(Status::EX_ILLEGAL_STATE, "boom"),
             "Status(-5, EX_ILLEGAL_STATE): 'boom'"},
            {Status::fromServiceSpecificError(7, "x"), "Status(-8, EX_SERVICE_SPECIFIC): '7: x'"},
            {Status::fromStatusT(android::UNKNOWN_TRANSACTION),
             "Status(-129, EX_TRANSACTION_FAILED): 'UNKNOWN_TRANSACTION: '"},
            {Status::fromStatusT(android::DEAD_OBJECT),
             "Status(-129, EX_TRANSACTION_FAILED): 'DEAD_OBJECT: '"},
            {Status::fromStatusT(-5),
             "Status(-129, EX_TRANSACTION_FAILED): '-5 (Input/output "
             "error): '"},
            {Status::fromExceptionCode(-42, "m"), "Status(-42, -42): 'm'"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.text, c.status.toString8().string());
    }
    std::stringstream stream;
    stream << Status::fromExceptionCode(Status::EX_NULL_POINTER);
    EXPECT_EQ("Status(-4, EX_NULL_POINTER): ''", stream.str());
}

// A named constant prints as its bare name; a value without one prints its number and the system's
// text for the errno behind the minus sign, so -5 is described as error 5.
TEST(StatusTest, StatusToStringNamesKnownValuesAndDescribesOthers) {
    struct Case {
        status_t status;
        const char* text;
    };
    const std::vector<Case> cases = {
            {android::OK, "OK"},
            {android::UNKNOWN_ERROR, "UNKNOWN_ERROR"},
            {android::BAD_VALUE, "BAD_VALUE"},
            {android::BAD_TYPE, "BAD_TYPE"},
            {android::DEAD_OBJECT, "DEAD_OBJECT"},
            {android::FAILED_TRANSACTION, "FAILED_TRANSACTION"},
            {android::NOT_ENOUGH_DATA, "NOT_ENOUGH_DATA"},
            {android::UNKNOWN_TRANSACTION, "UNKNOWN_TRANSACTION"},
            {android::UNEXPECTED_NULL, "UNEXPECTED_NULL"},
            {-5, "-5 (Input/output error)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, android::statusToString(c.status));
    }
}

}  // namespace
}  // namespace morrowgate::testing
