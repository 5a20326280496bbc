// morrowgate_listenerd as init starts it: its command line, and its stop on a signal, also with
// a listener that cannot be stopped.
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

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// init discards stderr, so the refusal is logged too; here the host's liblog writes the log to
// stderr as well, ahead of the message.
TEST(DaemonExecutableTest, BadCommandLineExitsTwoAndIsLoggedInOneLine) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Case> cases = {
            {{}, "--listener-id is missing"},
            {{"--listener-id"}, "--listener-id needs a value"},
            {{"--listener-id", "12abc"},
             "--listener-id \"12abc\" is not a number: give decimal digits or 0x and hexadecimal "
             "digits"},
            {{"--listener-id", "0x100000000"},
             "--listener-id \"0x100000000\" is out of range (0 to 4294967295, or 0x0 to "
             "0xFFFFFFFF)"},
            {{"--listener-id", "1\n2"},
             "--listener-id \"1\\n2\" is not a number: give decimal digits or 0x and hexadecimal "
             "digits"},
            {{"--listener-id", "1", "--verbose"}, "unknown option \"--verbose\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ChildProcess daemon(MORROWGATE_LISTENERD, c.arguments);
        ASSERT_TRUE(daemon.started());
        EXPECT_EQ(2, daemon.wait(kStartGuard));
        EXPECT_TRUE(endsWith(daemon.err(), " refusing the command line: " + c.message + "\n" +
                                                   "morrowgate_listenerd: " + c.message + "\n" +
                                                   kHint))
                << daemon.err();
        // Nothing was started or registered.
        EXPECT_FALSE(contains(daemon.err(), "starting:")) << daemon.err();
        EXPECT_EQ("", daemon.out());
    }
}

TEST(DaemonExecutableTest, HelpAndVersionPrintAndExitZero) {
    ChildProcess help(MORROWGATE_LISTENERD, {"--help"});
    EXPECT_EQ(0, help.wait(kStartGuard));
    EXPECT_EQ(0u, help.out().find("Usage: morrowgate_listenerd --listener-id ID "
                                  "[--service-deadline-ms MS]\n"));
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
        EXPECT_TRUE(contains(daemon.err(), "starting: listener id 19783 (0x4d47)"));
        EXPECT_TRUE(contains(daemon.err(), "stopping: " + name + " received")) << daemon.err();
        EXPECT_TRUE(contains(daemon.err(), "stopped: the listener is unregistered"))
                << daemon.err();
    }
}

// The same program, with a secure channel whose unregistration always fails.
TEST(DaemonExecutableTest, ListenerThatCannotBeStoppedExitsOne) {
    ChildProcess daemon(MORROWGATE_LISTENERD_UNSTOPPABLE, {"--listener-id", "0x80000001"});
    ASSERT_TRUE(daemon.started());
    ASSERT_TRUE(daemon.waitForError("listener started", kStartGuard)) << daemon.err();
    ASSERT_TRUE(daemon.signal(SIGTERM));
    EXPECT_EQ(1, daemon.wait(kStopGuard)) << daemon.err();
    EXPECT_TRUE(contains(daemon.err(), "starting: listener id 2147483649 (0x80000001)"));
    EXPECT_TRUE(contains(daemon.err(),
                         "the listener could not be stopped: its unregistration returned 3\n"))
            << daemon.err();
    EXPECT_TRUE(contains(daemon.err(), "exiting with status 1\n")) << daemon.err();
}

}  // namespace
}  // namespace morrowgate::testing
