// The daemon's command line, read in-process: every way an id and a deadline are written, and
// every refusal, with what the user gave shown on one line.
#include <stdint.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DaemonOptions.h"
#include "UIDLookupListener.h"
#include "morrowgate/ClientAppInfoService.h"

namespace morrowgate::testing {
namespace {

// Builds an argv as main gets it: the program's name first and a null pointer last, which the
// count leaves out, so {"--help"} gives a count of 2 and three pointers. The name is inserted
// before any pointer is taken, because inserting moves the strings and would leave earlier
// pointers dangling. The strings end with this call, so the returned command must hold copies of
// what it keeps from them.
DaemonCommand parse(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "morrowgate_listenerd");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return parseDaemonCommand(static_cast<int>(arguments.size()), argv.data());
}

// One range in both notations: the channel's 32-bit listener id.
TEST(ListenerIdTest, DecimalAndHexadecimalOverTheChannelsRangeAreRead) {
    // The rows around 2147483648 catch a parser that goes through a signed 32-bit number, and
    // 4294967295 is the last id accepted. Leading zeros do not count against the range: the value
    // decides, not the number of digits.
    const std::vector<std::pair<std::string, uint32_t>> cases = {
            {"0", 0},
            {"19783", 19783},
            {"007", 7},  // decimal, not octal
            {"0x4D47", 0x4D47},
            {"0X4d47", 0x4D47},
            {"0x00000000000000001", 1},
            {"2147483647", 0x7FFFFFFF},
            {"2147483648", 0x80000000},
            {"0x80000000", 0x80000000},
            {"4294967295", UINT32_MAX},
            {"0xFFFFFFFF", UINT32_MAX},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        // A value that no row expects, so that a parser which returns true without storing the id
        // fails.
        uint32_t id = 12345;
        std::string error;
        EXPECT_TRUE(parseListenerId(text, &id, &error)) << error;
        EXPECT_EQ(expected, id);
    }
}

TEST(ListenerIdTest, MalformedOrOutOfRangeIdsAreRefusedAndNamed) {
    const std::string notANumber =
            " is not a number: give decimal digits or 0x and hexadecimal digits";
    const std::string tooLarge = " is out of range (0 to 4294967295, or 0x0 to 0xFFFFFFFF)";
    // Text that is not wholly digits of its notation is malformed; well-formed digits with too
    // large a value are out of range. A bare strtoul would not do, since it takes "+1", " 1" and
    // "-1". 4294967296 and 0x100000000 are both one past the last id, and the last two rows need
    // more than 64 bits, so an overflow while reading must also end as out of range.
    const std::vector<std::pair<std::string, std::string>> cases = {
            {"", notANumber},
            {"-", notANumber},
            {"0x", notANumber},
            {"+1", notANumber},
            {" 1", notANumber},
            {"1 ", notANumber},
            {"12abc", notANumber},
            {"0x12g", notANumber},
            {"-1", notANumber},  // the same bits as 0xFFFFFFFF, but not the same number
            {"-0x1", notANumber},
            {"1.5", notANumber},
            {"0x-1", notANumber},
            {"4294967296", tooLarge},
            {"0x100000000", tooLarge},
            {"99999999999999999999999", tooLarge},
            {"0xFFFFFFFFFFFFFFFFFFFF", tooLarge},
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(text);
        uint32_t id = 12345;
        std::string error;
        EXPECT_FALSE(parseListenerId(text, &id, &error));
        EXPECT_EQ("--listener-id \"" + text + "\"" + reason, error);
        // A refusal leaves the caller's id as it was.
        EXPECT_EQ(12345, id);
    }
}

TEST(DaemonCommandTest, ActionsAndTheirSettings) {
    using Action = DaemonCommand::Action;
    // Taken from the listener, so that a command line without a deadline must give the listener's
    // own default.
    constexpr int64_t kDefault = UIDLookupListener::Impl::kDefaultServiceDeadlineMs;
    struct Case {
        std::vector<std::string> arguments;
        Action action;
        uint32_t id;
        int64_t deadlineMs;
        std::vector<std::string> followed = {};
    };
    // Help and Version need no listener id, which then stays 0, but an id read before --help is
    // kept. --help may be repeated, unlike the options that take a value. Followed services keep
    // the order of the command line, whichever way their values are attached. The text 86400000
    // must equal kMaxServiceDeadlineMs, so a change of that limit changes this row and the range
    // quoted in the refusals below.
    const std::vector<Case> cases = {
            {{"--listener-id", "5"}, Action::Run, 5, kDefault},
            {{"--listener-id=0x10"}, Action::Run, 16, kDefault},
            {{"--listener", "5"}, Action::Run, 5, kDefault},  // an unambiguous abbreviation
            {{"--listener-id", "1", "--service-deadline-ms", "250"}, Action::Run, 1, 250},
            {{"--service-deadline-ms=1", "--listener-id", "1"}, Action::Run, 1, 1},
            {{"--listener-id", "1", "--service-deadline-ms", "86400000"},
             Action::Run,
             1,
             UIDLookupListener::Impl::kMaxServiceDeadlineMs},
            {{"--listener-id", "1", "--follow-service", "vendor.x.IChannel/default",
              "--follow-service=other_1-2.3"},
             Action::Run,
             1,
             kDefault,
             {"vendor.x.IChannel/default", "other_1-2.3"}},
            {{"--help"}, Action::Help, 0, kDefault},
            {{"--listener-id", "1", "--help"}, Action::Help, 1, kDefault},
            {{"--help", "--help"}, Action::Help, 0, kDefault},
            {{"--version"}, Action::Version, 0, kDefault},
    };
    for (const Case& c : cases) {
        // front() needs at least one argument in each row. Rows that begin alike share this trace,
        // so the values in the failure tell them apart.
        SCOPED_TRACE(c.arguments.front());
        const DaemonCommand command = parse(c.arguments);
        EXPECT_EQ(c.action, command.action) << command.error;
        EXPECT_EQ(c.id, command.settings.listenerId);
        EXPECT_EQ(c.deadlineMs, command.settings.serviceDeadlineMs);
        EXPECT_EQ(c.followed, command.settings.followedServices);
    }
}

TEST(DaemonCommandTest, RefusalsSayWhatIsWrong) {
    // An option with nothing after it lacks a value, while "--listener-id=" has an empty one,
    // which is refused as a number. Deadlines are decimal only, so 0x10 is malformed here though
    // it is a valid id, and 0 and 86400001 lie just outside the range. The name of 128 bytes is
    // one over the limit and is shown cut to 64. After "--" even --help is a plain argument, so it
    // is refused instead of giving help.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
            {{}, "--listener-id is missing"},
            {{"--listener-id"}, "--listener-id needs a value"},
            {{"--listener-id="},
             "--listener-id \"\" is not a number: give decimal digits or 0x "
             "and hexadecimal digits"},
            {{"--listener-id", "1", "--listener-id", "2"}, "--listener-id is given more than once"},
            {{"--listener-id", "1", "--service-deadline-ms", "5", "--service-deadline-ms", "6"},
             "--service-deadline-ms is given more than once"},
            {{"--listener-id", "1", "--service-deadline-ms", "0"},
             "--service-deadline-ms \"0\" is out of range (1 to 86400000 ms)"},
            {{"--listener-id", "1", "--service-deadline-ms", "86400001"},
             "--service-deadline-ms \"86400001\" is out of range (1 to 86400000 ms)"},
            {{"--listener-id", "1", "--service-deadline-ms", "0x10"},
             "--service-deadline-ms \"0x10\" is not a number of milliseconds: give decimal digits"},
            {{"--listener-id", "1", "--service-deadline-ms", "-5"},
             "--service-deadline-ms \"-5\" is not a number of milliseconds: give decimal digits"},
            {{"--listener-id", "1", "--service-deadline-ms"},
             "--service-deadline-ms needs a value"},
            {{"--listener-id", "1", "--follow-service", "a b"},
             "--follow-service \"a b\" is not a service name: give 1 to 127 of a-z A-Z 0-9 _ - . "
             "/"},
            {{"--listener-id", "1", "--follow-service="},
             "--follow-service \"\" is not a service name: give 1 to 127 of a-z A-Z 0-9 _ - . /"},
            {{"--listener-id", "1", "--follow-service", std::string(128, 'a')},
             "--follow-service \"" + std::string(64, 'a') +
                     "\"... (128 bytes) is not a service name: give 1 to 127 of a-z A-Z 0-9 _ - . "
                     "/"},
            {{"--listener-id", "1", "--follow-service", "x", "--follow-service", "x"},
             "--follow-service \"x\" is given more than once"},
            {{"--listener-id", "1", "--follow-service", kClientAppInfoServiceName},
             "--follow-service \"" + std::string(kClientAppInfoServiceName) +
                     "\" is the client-app-info service, followed always"},
            {{"--listener"}, "--listener-id needs a value"},
            {{"--bogus"}, "unknown option \"--bogus\""},
            {{"--bogus=1"}, "unknown option \"--bogus\""},
            {{"-x"}, "unknown option \"-x\""},
            {{"-xy"}, "unknown option \"-x\""},
            {{"--help=1"}, "--help takes no value"},
            {{"--help=x"}, "--help takes no value"},
            {{"--listener-id", "1", "extra"}, "unexpected argument \"extra\""},
            {{"extra", "--listener-id", "1"}, "unexpected argument \"extra\""},
            {{"--listener-id", "1", "--", "--help"}, "unexpected argument \"--help\""},
    };
    for (const auto& [arguments, error] : cases) {
        // Traced by the expected message, as the first row has no arguments to show.
        SCOPED_TRACE(error);
        const DaemonCommand command = parse(arguments);
        EXPECT_EQ(DaemonCommand::Action::Refuse, command.action);
        EXPECT_EQ(error, command.error);
    }
}

// A message about an argument is one line whatever it holds, and a long one is cut.
TEST(DaemonCommandTest, RefusedArgumentsAreShownEscapedAndCut) {
    const std::string notANumber =
            " is not a number: give decimal digits or 0x and hexadecimal digits";
    const std::string digits(100000, '7');
    // Newline, tab and carriage return get short escapes; other control bytes become \x and two
    // upper-case digits. The backslash and the double quote are escaped as well, so neither can be
    // taken for an escape or for the closing quote. The two-byte letter C3 A9 is shown as it is,
    // but E2 80 8B, a zero-width space, is escaped byte by byte because it would be invisible. An
    // option's name is escaped like a value.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
            {{"--listener-id", "1\n2"}, "--listener-id \"1\\n2\"" + notANumber},
            {{"--listener-id", "'\t\r\\"}, "--listener-id \"'\\t\\r\\x5C\"" + notANumber},
            {{"--listener-id", "\x01\x7f\xc3\xa9\xe2\x80\x8b"},
             "--listener-id \"\\x01\\x7F\xc3\xa9\\xE2\\x80\\x8B\"" + notANumber},
            {{"--listener-id", digits},
             "--listener-id \"" + digits.substr(0, 64) +
                     "\"... (100000 bytes) is out of range (0 to 4294967295, or 0x0 to "
                     "0xFFFFFFFF)"},
            {{"--bo\ngus"}, "unknown option \"--bo\\ngus\""},
            {{"--listener-id", "1", "a\"b\nc"}, "unexpected argument \"a\\x22b\\nc\""},
    };
    for (const auto& [arguments, error] : cases) {
        SCOPED_TRACE(error.substr(0, 80));
        const DaemonCommand command = parse(arguments);
        EXPECT_EQ(DaemonCommand::Action::Refuse, command.action);
        EXPECT_EQ(error, command.error);
        // Holds even for a row whose expected text has a raw newline by mistake, which the
        // comparison above would let through.
        EXPECT_EQ(std::string::npos, command.error.find('\n'));
    }
}

}  // namespace
}  // namespace morrowgate::testing
