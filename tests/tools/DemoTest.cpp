// morrowgate_demo as a newcomer runs it: its exit status and every row of its table.

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"

namespace morrowgate::testing {
namespace {

// Path of the program under test, set by the build.
const std::string kDemo = MORROWGATE_DEMO;
const std::string kDefaultNamespace = "BF90145D-353A-47E1-A7DF-04616F94D779";
const std::string kZeroUuid = "00000000-0000-0000-0000-000000000000";

// The UUIDs depend on the namespace the build was given, so tests compare fixed UUIDs only when
// this holds. Everything else in the output is checked in any build.
bool buildHasDefaultNamespace() {
    return std::string(MORROWGATE_BUILD_UID_NAMESPACE) == kDefaultNamespace;
}

// The table's rows (and UNEXPECTED notes), each with runs of blanks squeezed to one.
std::vector<std::string> tableRows(const std::string& output) {
    std::vector<std::string> rows;
    std::istringstream in(output);
    std::string line;
    bool inTable = false;
    while (std::getline(in, line)) {
        // The header line is recognised by its first column and its last. Matching both keeps
        // other lines that happen to start with "uid " from opening the table.
        if (line.compare(0, 4, "uid ") == 0 && line.find("name hashed") != std::string::npos) {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        // A blank line ends the table, so the summary printed after it never becomes a row.
        if (line.empty()) break;
        std::string squeezed;
        for (char c : line) {
            // Drops a blank at the start of the line or after another blank: "   0  system"
            // becomes "0 system". One blank at the end of a line would stay.
            if (c == ' ' && (squeezed.empty() || squeezed.back() == ' ')) continue;
            squeezed += c;
        }
        rows.push_back(squeezed);
    }
    return rows;
}

// Puts the rows into one string, so that gtest shows a line-by-line difference instead of two
// whole vectors.
std::string joined(const std::vector<std::string>& rows) {
    std::string out;
    for (const std::string& row : rows) out += row + "\n";
    return out;
}

// UUIDs from python3 (hashlib.sha1 over the namespace's in-memory bytes and the name, version
// and variant bits set, printed as the listener prints them), under the default namespace.
const std::vector<std::string> kDefaultRows = {
        "0 system TEEC_SUCCESS 0x00000000 6D62B738-0262-9556-92FB-F9265B16E6A6 \"0\"",
        "1000 system TEEC_SUCCESS 0x00000000 3EF7FC74-512C-E856-981E-357240591762 \"1000\"",
        "10000 app TEEC_SUCCESS 0x00000000 DB0D98A6-D83B-0756-8471-B5B6F591B6A7 "
        "\"com.example.notes5f1e0a3ce4c8b0a26fb5d1e93c7a48e06b2d9f14\"",
        "10001 app TEEC_SUCCESS 0x00000000 20895056-CF73-9152-9426-EE732D0661E3 "
        "\"com.example.mailcom.example.mail.syncc3a1d7e2f08b94c65a3e17d2b8f0c64e9a1d5b37\"",
        "10002 refused TEEC_ERROR_GENERIC 0xFFFF0000 " + kZeroUuid +
                " none: certificate digest is 4 bytes, not 20",
        "10003 refused TEEC_ERROR_GENERIC 0xFFFF0000 " + kZeroUuid +
                " none: uid unknown to the client-app-info service",
        "20000 refused TEEC_ERROR_BAD_PARAMETERS 0xFFFF0006 " + kZeroUuid +
                " none: uids of 20000 and above are refused",
        "0 unknown command no response - none: command 0x2000 is not served",
};

// Runs without arguments, on the built-in sample table. Two uids are system ones, three come from
// the table, 10003 is unknown to it, 20000 is out of range, and the last row is the unserved
// command, eight requests in all.
TEST(Demo, DefaultRunAnswersEveryRequestAsExpected) {
    const RunResult run = runBuiltProgram(kDemo, {});
    ASSERT_EQ(0, run.exitStatus) << run.out << run.err;
    EXPECT_EQ("", run.err);
    EXPECT_NE(std::string::npos, run.out.find("All 8 requests were answered as expected.\n"))
            << run.out;
    EXPECT_EQ(std::string::npos, run.out.find("UIDLookupListener:")) << "log shown without -v";
    // Placed after the checks that hold under any namespace, so that a build with its own
    // namespace still runs those before it skips the comparison of UUIDs.
    if (!buildHasDefaultNamespace()) GTEST_SKIP() << "the expected UUIDs are the default's";
    EXPECT_EQ(joined(kDefaultRows), joined(tableRows(run.out)));
}

// Some of the expected strings span two lines. Such a string also pins the order, because the
// second line must follow the first directly: the log line for the received command comes right
// after the request's own "-->" line.
TEST(Demo, VerboseShowsTheLibrarysLogLinesAsLogcatDoes) {
    const RunResult run = runBuiltProgram(kDemo, {"-v", "--uid", "1000,20000"});
    ASSERT_EQ(0, run.exitStatus) << run.out << run.err;
    for (const std::string& line : {
                 std::string("D UIDLookupListener: start\n"),
                 std::string("--> request 1: command 0x1000, uid 1000\n"
                             "D UIDLookupListener: received command id = 0x1000\n"),
                 std::string("E UIDLookupListener: get_uuid_from_uid: uid(20000) is invalid.\n"),
                 std::string("D UIDLookupListener: get_uuid_from_uid: uid:20000 uuid:") +
                         kZeroUuid + "\n",
                 std::string("D UIDLookupListener: finished handling the request and returned 0 \n"
                             "--> request 2"),
                 std::string("D UIDLookupListener: Exiting UIDLookupListener::dispatch\n"),
         }) {
        EXPECT_NE(std::string::npos, run.out.find(line)) << "missing: " << line << "\n" << run.out;
    }
    // Every log line of a request is out before the next request is sent.
    const size_t second = run.out.find("--> request 2");
    // Not asserted on its own: if the text is missing, the position is npos, the largest value,
    // and the comparison below fails.
    const size_t firstAnswer = run.out.find("uid:1000 uuid:");
    ASSERT_NE(std::string::npos, second);
    EXPECT_LT(firstAnswer, second);
}

TEST(Demo, UidsGivenAreLookedUpInOrder) {
    // Mixes the accepted spellings: a list, the form with an equals sign, and a repeated option.
    // The uids add up across all of them and keep the order given, so 1000 comes before 0.
    const RunResult run =
            runBuiltProgram(kDemo, {"--uid", "1000,0", "--uid=19999", "--uid", "4294967295"});
    ASSERT_EQ(0, run.exitStatus) << run.out << run.err;
    const std::vector<std::string> rows = tableRows(run.out);
    ASSERT_EQ(4u, rows.size()) << run.out;
    // Only the start of a system row is compared, since its UUID depends on the build's namespace.
    // The refused rows below carry the zero UUID and can be compared whole.
    EXPECT_EQ(0u, rows[0].find("1000 system TEEC_SUCCESS 0x00000000 "));
    EXPECT_EQ(0u, rows[1].find("0 system TEEC_SUCCESS 0x00000000 "));
    EXPECT_EQ("19999 refused TEEC_ERROR_GENERIC 0xFFFF0000 " + kZeroUuid +
                      " none: uid unknown to the client-app-info service",
              rows[2]);
    // 4294967295 is the largest uid the option takes. It is a valid argument, so the refusal comes
    // from the lookup and not from the command line.
    EXPECT_EQ("4294967295 refused TEEC_ERROR_BAD_PARAMETERS 0xFFFF0006 " + kZeroUuid +
                      " none: uids of 20000 and above are refused",
              rows[3]);
    EXPECT_NE(std::string::npos, run.out.find("All 4 requests were answered as expected."));
}

// Gives each test a fresh directory of its own for table files, and removes it afterwards.
class DemoWithFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/morrowgate-demo-test.XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        mDir = pattern;
    }
    void TearDown() override {
        // rmdir only removes an empty directory, so the files must go first. That works only for
        // files made through write(), which records their paths.
        for (const std::string& path : mFiles) unlink(path.c_str());
        rmdir(mDir.c_str());
    }
    std::string write(const std::string& name, const std::string& content) {
        const std::string path = mDir + "/" + name;
        // The temporary stream is closed at the end of this statement, so the content is on file
        // before the program under test opens it.
        std::ofstream(path) << content;
        mFiles.push_back(path);
        return path;
    }
    std::string mDir;
    std::vector<std::string> mFiles;
};

// The table probes the length limit of the joined names from both sides: 255 bytes are hashed, and
// one more letter makes 256 and a refusal. A "-" in a column stands for no names or no digest,
// which count as 0 bytes.
TEST_F(DemoWithFiles, TableFileDecidesTheAnswersAndItsEdgeCasesHold) {
    const std::string longest(255, 'a');
    const std::string table = write(
            "apps.txt",
            "5      000102030405060708090a0b0c0d0e0f10111213  com.example.system.range\n"
            "10010  abababababababababababababababababababab  " +
                    longest +
                    "\n"
                    "10011  abababababababababababababababababababab  " +
                    longest +
                    "b\n"
                    "10012  abababababababababababababababababababab  -\n"
                    "10013  -                                         com.example.no.digest\n");
    const RunResult run = runBuiltProgram(kDemo, {"--table", table});
    ASSERT_EQ(0, run.exitStatus) << run.out << run.err;
    EXPECT_NE(std::string::npos, run.out.find("table " + table + " (5 apps)")) << run.out;
    const std::vector<std::string> rows = tableRows(run.out);
    // Ten rows: uids 0 and 1000, the five from the table, then 10000, 20000 and the unserved
    // command.
    ASSERT_EQ(10u, rows.size()) << run.out;
    // A table entry below 10000 is never asked for: the uid is answered as a system uid.
    EXPECT_EQ(0u, rows[2].find("5 system TEEC_SUCCESS 0x00000000 ")) << rows[2];
    // The hashed name is the uid's decimal digits alone, without the package name or the digest
    // that the table gives for it.
    EXPECT_NE(std::string::npos, rows[2].find(" \"5\"")) << rows[2];
    EXPECT_EQ(0u, rows[3].find("10010 app TEEC_SUCCESS 0x00000000 ")) << rows[3];
    EXPECT_EQ("10011 refused TEEC_ERROR_GENERIC 0xFFFF0000 " + kZeroUuid +
                      " none: package names total 256 bytes, not 1 to 255",
              rows[4]);
    EXPECT_EQ("10012 refused TEEC_ERROR_GENERIC 0xFFFF0000 " + kZeroUuid +
                      " none: package names total 0 bytes, not 1 to 255",
              rows[5]);
    EXPECT_EQ("10013 refused TEEC_ERROR_GENERIC 0xFFFF0000 " + kZeroUuid +
                      " none: certificate digest is 0 bytes, not 20",
              rows[6]);
    // This table has no entry for 10000, so that is the app uid the default sequence picks as the
    // unknown one.
    EXPECT_EQ(0u, rows[7].find("10000 refused TEEC_ERROR_GENERIC ")) << rows[7];
    if (buildHasDefaultNamespace()) {
        // python3 vectors: "5", and 255 x 'a' followed by "ab" x 20.
        EXPECT_NE(std::string::npos, rows[2].find("D5BD4046-127F-4252-9865-6699B3AC3C30"));
        EXPECT_NE(std::string::npos, rows[3].find("36B14D08-30EB-B852-8657-B94FBDDCD053"));
    }
}

// Arguments that must be rejected, with a part of the message expected on standard error.
struct BadDemoArguments {
    std::vector<std::string> arguments;  // "@/name" stands for a file in the test's directory
    std::string message;
};

TEST_F(DemoWithFiles, BadArgumentsExitWithStatus2AndSayWhy) {
    const std::string badTable = write("bad.txt", "10000 0011 com.example.ok\n10001 xyz a\n");
    // 4294967296 is one more than a 32-bit uid can hold. An empty item counts as a bad uid
    // wherever it stands, so "1,,2" and "1," get the same message. When a blank has split or
    // entered a list, the message spells out the list to write instead.
    const BadDemoArguments cases[] = {
            {{"--uid", "x"}, "--uid: \"x\" is not a uid (a decimal number, 0 to 4294967295)"},
            {{"--uid", "1,,2"}, "--uid: \"\" is not a uid"},
            {{"--uid", "1,"}, "--uid: \"\" is not a uid"},
            {{"--uid", "4294967296"}, "--uid: \"4294967296\" is not a uid"},
            {{"--uid", "-5"}, "--uid: \"-5\" is not a uid"},
            {{"--uid"}, "--uid needs a value"},
            {{"--table"}, "--table needs a value"},
            {{"--table="}, "--table needs a file name"},
            {{"--table", badTable, "--table", badTable}, "--table given twice"},
            {{"--table", mDir + "/missing.txt"}, "missing.txt: No such file or directory"},
            {{"--table", mDir}, mDir + ": Is a directory\n"},
            {{"--table", badTable}, badTable + ":2: "},
            {{"--bogus"}, "unknown option \"--bogus\""},
            {{"-x"}, "unknown option \"-x\""},
            {{"--ver"}, "option \"--ver\" is ambiguous: --verbose, --version"},
            {{"--verbose=yes"}, "--verbose takes no value"},
            {{"stray"}, "unexpected argument \"stray\""},
            {{"--uid", "1000", "--", "-v"}, "unexpected argument \"-v\""},
            // A blank in a list, as the shell passes it on.
            {{"--uid", "5,", "6"},
             "--uid: \"5,\" ends with a comma and \"6\" stands apart: the blank after the comma "
             "ends the list; write --uid 5,6\n"},
            {{"--uid", "5", ",6"},
             "unexpected argument \",6\": the blank before the comma ends the --uid list; write "
             "--uid 5,6\n"},
            {{"--uid", "5, 6"},
             "--uid: \"5, 6\" holds a blank; write the list without blanks: --uid 5,6\n"},
            {{"--uid", "5,"}, "--uid: \"\" is not a uid"},
    };
    for (const BadDemoArguments& bad : cases) {
        SCOPED_TRACE(bad.arguments.empty() ? "" : bad.arguments[0] + " " + bad.message);
        const RunResult run = runBuiltProgram(kDemo, bad.arguments);
        EXPECT_EQ(2, run.exitStatus);
        // Nothing may reach standard output, which shows that the arguments are judged before the
        // first request is run.
        EXPECT_EQ("", run.out);
        EXPECT_NE(std::string::npos, run.err.find(bad.message)) << run.err;
    }
}

// The table is fed through standard input, which "--table -" selects. One app and one request are
// enough to reach both singular forms, "1 app" and "The 1 request was".
TEST_F(DemoWithFiles, OneAppAndOneRequestAreCountedInTheSingular) {
    RunOptions options;
    options.input = "10000 000102030405060708090a0b0c0d0e0f10111213 com.example.app\n";
    const RunResult run = runBuiltProgram(kDemo, {"--table", "-", "--uid", "10000"}, options);
    ASSERT_EQ(0, run.exitStatus) << run.out << run.err;
    EXPECT_NE(std::string::npos,
              run.out.find("sample service, table from standard input (1 app)\n"))
            << run.out;
    EXPECT_NE(std::string::npos, run.out.find("\nThe 1 request was answered as expected.\n"))
            << run.out;
}

TEST(Demo, HelpPrintsUsageAndSucceeds) {
    const RunResult run = runBuiltProgram(kDemo, {"--help"});
    EXPECT_EQ(0, run.exitStatus);
    // Position 0 means that the usage text is the very first output, with nothing printed ahead of
    // it.
    EXPECT_EQ(0u, run.out.find("Usage: morrowgate_demo")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("\nExit status:\n")) << run.out;
}

// The bad uid after --version would end with status 2 if it were looked at. Status 0 shows that
// --version takes effect before the later arguments are judged.
TEST(Demo, VersionNamesProgramLibraryAndNamespace) {
    const RunResult run = runBuiltProgram(kDemo, {"--version", "--uid", "x"});
    EXPECT_EQ(0, run.exitStatus) << run.err;
    EXPECT_EQ(std::string("morrowgate_demo ") + MORROWGATE_VERSION + "\nlibMorrowgate_listener " +
                      MORROWGATE_VERSION + "\nnamespace " + MORROWGATE_BUILD_UID_NAMESPACE + "\n",
              run.out);
}

// Covers the three ways the program produces output: help, version and a normal run. A failed
// write has to show in the exit status, or a script would take cut-off output for a complete one.
TEST(Demo, OutputThatCannotBeWrittenExitsWith1AndSaysSo) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"--version"}, {"--uid", "1000"}}) {
        SCOPED_TRACE(arguments[0]);
        RunOptions full;
        // On Linux this device can be opened for writing, but each write to it fails with ENOSPC,
        // as on a full disk.
        full.outputPath = "/dev/full";
        const RunResult toFull = runBuiltProgram(kDemo, arguments, full);
        EXPECT_EQ(1, toFull.exitStatus);
        EXPECT_NE(std::string::npos,
                  toFull.err.find("morrowgate_demo: cannot write to standard output: No space "
                                  "left on device\n"))
                << toFull.err;
        RunOptions closed;
        // The reading end of the pipe is gone before the program starts. The program begins with
        // the default action for SIGPIPE, so an exit status of 1 also shows that it was not killed
        // by that signal.
        closed.closedOutput = true;
        const RunResult toClosed = runBuiltProgram(kDemo, arguments, closed);
        EXPECT_EQ(1, toClosed.exitStatus);
        EXPECT_NE(std::string::npos, toClosed.err.find("Broken pipe\n")) << toClosed.err;
    }
}

}  // namespace
}  // namespace morrowgate::testing
