// The sample client-app-info service: its table file and its answers.

#include "SampleAppInfoService.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "AppInfoTable.h"
#include "AppInfoWire.h"

namespace morrowgate::testing {
namespace {

using android::sp;
using android::String16;
using android::binder::Status;
using morrowgate::sample::AppInfoEntry;
using morrowgate::sample::AppInfoTable;
using morrowgate::sample::loadAppInfoTable;
using morrowgate::sample::parseAppInfoTable;
using morrowgate::sample::SampleAppInfoService;

// Checks a table from uid to package names and certificate bytes, from its text form to the
// answers of the service built on it. Text goes straight to parseAppInfoTable or, by way of a
// TableFile, to loadAppInfoTable, and expectEntry compares the result with a value built by entry.
// The service tests fill the table through the constructor, a file or setEntry and read it back
// with ask. One rule runs through both halves: a load that fails leaves the previous table as it
// was, so its owner can go on using it.
AppInfoEntry entry(std::vector<const char*> names, std::vector<uint8_t> certificate) {
    AppInfoEntry e;
    for (const char* name : names) e.packageNames.emplace_back(name);
    e.certificate = std::move(certificate);
    return e;
}

// An ASSERT inside a helper returns from the helper alone. That keeps the two reads of found below
// away from the end iterator, but the calling test continues.
void expectEntry(const AppInfoTable& table, int32_t uid, const AppInfoEntry& expected) {
    auto found = table.find(uid);
    ASSERT_NE(found, table.end()) << "uid " << uid;
    EXPECT_EQ(found->second.packageNames, expected.packageNames) << "uid " << uid;
    EXPECT_EQ(found->second.certificate, expected.certificate) << "uid " << uid;
}

// A file that lives as long as the object. The process id keeps parallel test runs apart and the
// counter keeps objects within one process apart, so a good and a bad table can exist side by
// side.
class TableFile {
public:
    explicit TableFile(const std::string& text)
        : mPath(::testing::TempDir() + "appinfo-table-" + std::to_string(getpid()) + "-" +
                std::to_string(sCount++) + ".txt") {
        // The stream is a temporary that is flushed and closed at the end of this statement, so
        // the file is complete when the constructor returns. Binary mode keeps line endings as
        // given.
        std::ofstream(mPath, std::ios::binary) << text;
    }
    ~TableFile() { std::remove(mPath.c_str()); }
    const std::string& path() const { return mPath; }

private:
    static inline int sCount = 0;
    std::string mPath;
};

// --- The table file ---

TEST(AppInfoTable, EveryFormOfAGoodLineIsLoaded) {
    // Fields are separated by spaces or tabs, a lone - means no digest or no packages, and #
    // starts a comment, even after an entry. One line ends in CRLF and the last has no newline,
    // and neither may disturb a field. The uids 0 and 2147483647 are the two ends of the accepted
    // range.
    const std::string text =
            "# uid digest packages\n"
            "\n"
            "10000 000102030405060708090a0b0c0d0e0f10111213 com.example.app\n"
            "  10001\t- \tcom.example.a,com.example.b   # no digest\n"
            "10002 ABCDEF -\r\n"
            "0 00 android\n"
            "2147483647 ff com.ex\xc3\xa4mple\n"
            "10003 0A:1b:2C -\n"
            "10004 - a,,b\n"
            "10005 - a,\n"
            "   # indented comment";
    AppInfoTable table;
    std::string error;
    ASSERT_TRUE(parseAppInfoTable(text, &table, &error)) << error;
    // Of the eleven lines eight hold entries; the two comment lines and the blank one add nothing.
    EXPECT_EQ(table.size(), 8u);
    expectEntry(table, 10000, entry({"com.example.app"}, okReplyCertificate()));
    expectEntry(table, 10001, entry({"com.example.a", "com.example.b"}, {}));
    expectEntry(table, 10002, entry({}, {0xab, 0xcd, 0xef}));
    expectEntry(table, 0, entry({"android"}, {0x00}));
    AppInfoEntry umlaut;
    // The bytes c3 a4 in the text are one character in UTF-8, U+00E4, so the expected name is
    // written in its decoded UTF-16 form.
    umlaut.packageNames = {String16(u"com.ex\u00e4mple")};
    umlaut.certificate = {0xff};
    expectEntry(table, 2147483647, umlaut);
    expectEntry(table, 10003, entry({}, {0x0a, 0x1b, 0x2c}));
    // A service may answer an empty name among others, and so may the table.
    expectEntry(table, 10004, entry({"a", "", "b"}, {}));
    // The comma separates names and does not end them, so "a," has two names, the second one
    // empty.
    expectEntry(table, 10005, entry({"a", ""}, {}));

    // A byte-order mark before the first line is no part of it.
    ASSERT_TRUE(
            parseAppInfoTable("\xef\xbb\xbf"
                              "10000 00 a\n",
                              &table, &error))
            << error;
    // The literal above is split after the mark because a hex escape takes in all the hex digits
    // that follow it, and 10000 would become part of it. The second load goes into the same table
    // and replaces the earlier entry for uid 10000.
    expectEntry(table, 10000, entry({"a"}, {0x00}));
}

TEST(AppInfoTable, BadLineFailsTheWholeLoadNamingItsLine) {
    const std::string good = "# header\n10000 00 com.example.app\n\n";  // lines 1-3
    struct Case {
        const char* label;
        std::string line;
        std::string error;
    } cases[] = {
            {"two fields", "10001 00",
             "line 4: expected '<uid> <digest> <package>[,<package>...]', found 2 field(s)"},
            {"four fields", "10001 00 a b",
             "line 4: expected '<uid> <digest> <package>[,<package>...]', found 4 field(s)"},
            {"uid not a number", "x1 00 a",
             "line 4: uid \"x1\" is not a number from 0 to 2147483647"},
            {"negative uid", "-5 00 a", "line 4: uid \"-5\" is not a number from 0 to 2147483647"},
            {"uid too large", "2147483648 00 a",
             "line 4: uid \"2147483648\" is not a number from 0 to 2147483647"},
            // This reader knows no names of uids.
            {"uid by name", "system 00 a",
             "line 4: uid \"system\" is not a number from 0 to 2147483647"},
            {"odd digest", "10001 abc a", "line 4: digest \"abc\" has an odd number of hex digits"},
            {"digest not hex", "10001 0g a", "line 4: digest \"0g\" is not hexadecimal"},
            {"digest with a no-break space", "10001 00\xc2\xa0 a",
             "line 4: digest \"00\\xC2\\xA0\" is not hexadecimal"},
            {"broken pairs", "10001 0A:1B:2 a",
             "line 4: digest \"0A:1B:2\" is not in colon-separated pairs of hex digits"},
            {"pairs ending in a colon", "10001 0A:1B: a",
             "line 4: digest \"0A:1B:\" is not in colon-separated pairs of hex digits"},
            {"long digest, cut in the message", "10001 " + std::string(100, 'g') + " a",
             "line 4: digest \"" + std::string(80, 'g') + "\"... (100 bytes) is not hexadecimal"},
            {"name not UTF-8", "10001 00 a,\xff\xfe",
             "line 4: package name \"\\xFF\\xFE\" is not UTF-8"},
            // The format gives a uid a line for each certificate of its app; this service
            // answers one.
            {"uid given twice", "10000 01 com.example.app",
             "line 4: uid 10000 was given on line 2 already, and this service answers one "
             "certificate digest for each uid"},
            {"uid given twice with other names", "10000 01 other",
             "line 4: uid 10000 was given on line 2 with other package names; the lines of a uid "
             "are one app's, one for each certificate it is signed with"},
            {"control character in a name",
             "10001 00 a,b\x01"
             "c",
             "line 4: package name \"b\\x01c\" holds the control character \"\\x01\", which no "
             "Android package name holds"},
            {"vertical tab between fields", "10001\v00 a",
             "line 4: expected '<uid> <digest> <package>[,<package>...]', found 2 field(s)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        AppInfoTable table{{7, entry({"kept"}, {7})}};
        std::string error;
        EXPECT_FALSE(parseAppInfoTable(good + c.line + "\n10003 00 after\n", &table, &error));
        EXPECT_EQ(error, c.error);
        // Nothing of the file, not even its good lines, is taken.
        EXPECT_EQ(table.size(), 1u);
        expectEntry(table, 7, entry({"kept"}, {7}));
    }

    // The first bad line is named, whichever reader refuses it.
    AppInfoTable table;
    std::string error;
    EXPECT_FALSE(parseAppInfoTable("10000 00 a\n10000 01 a\n10001 0 b\n", &table, &error));
    EXPECT_EQ(error,
              "line 2: uid 10000 was given on line 1 already, and this service answers one "
              "certificate digest for each uid");
    EXPECT_FALSE(parseAppInfoTable("10001 0 b\n10000 00 a\n10000 01 a\n", &table, &error));
    EXPECT_EQ(error, "line 1: digest \"0\" has an odd number of hex digits");
}

TEST(AppInfoTable, FileErrorsNameThePath) {
    AppInfoTable table;
    std::string error;
    TableFile good("10000 0001 com.example.app\n");
    ASSERT_TRUE(loadAppInfoTable(good.path(), &table, &error)) << error;
    expectEntry(table, 10000, entry({"com.example.app"}, {0x00, 0x01}));

    TableFile bad("10001 00 a\n10002 0 b\n");
    EXPECT_FALSE(loadAppInfoTable(bad.path(), &table, &error));
    EXPECT_EQ(error, bad.path() + ":2: digest \"0\" has an odd number of hex digits");
    EXPECT_EQ(table.count(10001), 0u);

    const std::string missing = good.path() + ".missing";
    EXPECT_FALSE(loadAppInfoTable(missing, &table, &error));
    EXPECT_EQ(error, missing + ": No such file or directory");
    // The entry from the good file has survived both failed loads.
    expectEntry(table, 10000, entry({"com.example.app"}, {0x00, 0x01}));
}

// --- Answers ---

struct Answer {
    Status status;
    std::vector<String16> names;
    std::vector<uint8_t> certificate;
    bool ok;
};

// Prefills the outputs with values that an answer has to replace. This gives the checks for an
// unknown uid their force: ok must be turned to false and both vectors emptied, not merely left
// empty.
Answer ask(const sp<SampleAppInfoService>& service, int32_t uid) {
    Answer a{Status::ok(), {String16("untouched")}, {0xaa}, true};
    a.status = service->request(uid, &a.names, &a.certificate, &a.ok);
    return a;
}

TEST(SampleAppInfoService, AnswersFromItsTable) {
    sp<SampleAppInfoService> service = new SampleAppInfoService(AppInfoTable{
            {10000, entry({"com.example.app"}, {1, 2, 3})},
            {10001, entry({"com.example.b"}, {4})},
    });

    Answer known = ask(service, 10000);
    EXPECT_TRUE(known.status.isOk());
    EXPECT_TRUE(known.ok);
    EXPECT_EQ(known.names, std::vector<String16>{String16("com.example.app")});
    EXPECT_EQ(known.certificate, (std::vector<uint8_t>{1, 2, 3}));

    // An unknown uid is not an error. The status is still OK and the ok output tells the
    // difference; empty vectors would not, since a known uid may lack names or a digest.
    Answer unknown = ask(service, 12345);
    EXPECT_TRUE(unknown.status.isOk());
    EXPECT_FALSE(unknown.ok);
    EXPECT_TRUE(unknown.names.empty());
    EXPECT_TRUE(unknown.certificate.empty());

    EXPECT_TRUE(ask(service, 10001).ok);
    service->removeEntry(10001);
    // Changes to the table apply from the next request on, without a new service object.
    EXPECT_FALSE(ask(service, 10001).ok);
    service->setEntry(12345, entry({"com.example.new"}, {5}));
    EXPECT_EQ(ask(service, 12345).certificate, std::vector<uint8_t>{5});
}

TEST(SampleAppInfoService, FailedReloadKeepsTheTableInUse) {
    sp<SampleAppInfoService> service = new SampleAppInfoService;
    TableFile good("10000 01 com.example.app\n");
    // The first line is good and the second fails because zz is not hex. Uid 10001 would appear if
    // lines were taken over as they were read, and 10000 would vanish if the table were cleared
    // first.
    TableFile bad("10001 01 com.example.new\n10000 zz x\n");
    std::string error;
    ASSERT_TRUE(service->loadTable(good.path(), &error)) << error;
    EXPECT_FALSE(service->loadTable(bad.path(), &error));
    EXPECT_TRUE(ask(service, 10000).ok);
    EXPECT_FALSE(ask(service, 10001).ok);
}

}  // namespace
}  // namespace morrowgate::testing
