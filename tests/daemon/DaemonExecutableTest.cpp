// morrowgate_listenerd as init starts it: its command line, and its stop on a signal.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace morrowgate::testing {
namespace {

// Hang guards only: starting under an emulator or a sanitizer is slow, stopping is not.
constexpr std::chrono::milliseconds kStartGuard{60000};
constexpr std::chrono::milliseconds kStopGuard{5000};

const char kHint[] = "Try 'morrowgate_listenerd --help' for more information.\n";

TEST(DaemonExecutableTest, BadCommandLineExitsTwoWithOneLineAndAHint) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Case> cases = {
            {{}, "--listener-id is missing"},
            {{"--listener-id"}, "--listener-id needs a value"},
            {{"--listener-id", "12abc"},
             "--listener-id '12abc' is not a number: give decimal digits or 0x and hexadecimal "
             "digits"},
            {{"--listener-id", "0x80000000"},
             "--listener-id '0x80000000' does not fit an int (-2147483648 to 2147483647, or 0x0 "
             "to 0x7FFFFFFF)"},
            {{"--listener-id", "1", "--verbose"}, "unknown option \"--verbose\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ChildProcess daemon(MORROWGATE_LISTENERD, c.arguments);
        ASSERT_TRUE(daemon.started());
        EXPECT_EQ(2, daemon.wait(kStartGuard));
        // Nothing else: no log line, so nothing was started or registered.
        EXPECT_EQ("morrowgate_listenerd: " + c.message + "\n" + kHint, daemon.err());
        EXPECT_EQ("", daemon.out());
    }
}

TEST(DaemonExecutableTest, HelpAndVersionPrintAndExitZero) {
    ChildProcess help(MORROWGATE_LISTENERD, {"--help"});
    EXPECT_EQ(0, help.wait(kStartGuard));
    EXPECT_EQ(0u, help.out().find("Usage: morrowgate_listenerd --listener-id ID\n"));
    EXPECT_EQ("", help.err());

    ChildProcess version(MORROWGATE_LISTENERD, {"--version"});
    EXPECT_EQ(0, version.wait(kStartGuard));
    EXPECT_EQ(std::string("morrowgate_listenerd ") + MORROWGATE_VERSION + "\n", version.out());
}

TEST(DaemonExecutableTest, StopSignalUnregistersAndExitsZero) {
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        const std::string name = signalNumber == SIGTERM ? "SIGTERM" : "SIGINT";
        SCOPED_TRACE(name);
        ChildProcess daemon(MORROWGATE_LISTENERD, {"--listener-id", "0x4D47"});
        ASSERT_TRUE(daemon.started());
        // Nothing on this host registers the service for it: the listener starts without.
        ASSERT_TRUE(daemon.waitForError("listener started", kStartGuard)) << daemon.err();
        ASSERT_TRUE(daemon.signal(signalNumber));
        EXPECT_EQ(0, daemon.wait(kStopGuard)) << daemon.err();
        EXPECT_NE(std::string::npos, daemon.err().find("starting: listener id 19783 (0x4d47)"));
        EXPECT_NE(std::string::npos, daemon.err().find("stopping: " + name + " received"))
                << daemon.err();
        EXPECT_NE(std::string::npos, daemon.err().find("stopped: the listener is unregistered"))
                << daemon.err();
    }
}

}  // namespace
}  // namespace morrowgate::testing
