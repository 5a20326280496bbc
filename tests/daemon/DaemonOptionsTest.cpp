// The daemon's command line, read in-process: every way an id is written, and every refusal.
#include <limits.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DaemonOptions.h"

namespace morrowgate::testing {
namespace {

DaemonCommand parse(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "morrowgate_listenerd");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return parseDaemonCommand(static_cast<int>(arguments.size()), argv.data());
}

TEST(ListenerIdTest, DecimalAndHexadecimalWithinAnIntAreRead) {
    const std::vector<std::pair<std::string, int>> cases = {
            {"0", 0},
            {"19783", 19783},
            {"007", 7},  // decimal, not octal
            {"0x4D47", 0x4D47},
            {"0X4d47", 0x4D47},
            {"0x00000000000000001", 1},
            {"2147483647", INT_MAX},
            {"0x7FFFFFFF", INT_MAX},
            {"-1", -1},
            {"-2147483648", INT_MIN},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        int id = 12345;
        std::string error;
        EXPECT_TRUE(parseListenerId(text, &id, &error)) << error;
        EXPECT_EQ(expected, id);
    }
}

TEST(ListenerIdTest, MalformedOrOutOfRangeIdsAreRefusedAndNamed) {
    const std::string notANumber =
            " is not a number: give decimal digits or 0x and hexadecimal digits";
    const std::string tooLarge =
            " does not fit an int (-2147483648 to 2147483647, or 0x0 to 0x7FFFFFFF)";
    const std::vector<std::pair<std::string, std::string>> cases = {
            {"", notANumber},
            {"-", notANumber},
            {"0x", notANumber},
            {"+1", notANumber},
            {" 1", notANumber},
            {"1 ", notANumber},
            {"12abc", notANumber},
            {"0x12g", notANumber},
            {"-0x1", notANumber},
            {"1.5", notANumber},
            {"0x-1", notANumber},
            {"2147483648", tooLarge},
            {"-2147483649", tooLarge},
            {"0x80000000", tooLarge},
            {"0xFFFFFFFF", tooLarge},
            {"99999999999999999999999", tooLarge},
            {"0xFFFFFFFFFFFFFFFFFFFF", tooLarge},
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(text);
        int id = 12345;
        std::string error;
        EXPECT_FALSE(parseListenerId(text, &id, &error));
        EXPECT_EQ("--listener-id '" + text + "'" + reason, error);
        EXPECT_EQ(12345, id);
    }
}

TEST(DaemonCommandTest, ActionsAndTheirId) {
    using Action = DaemonCommand::Action;
    const std::vector<std::tuple<std::vector<std::string>, Action, int>> cases = {
            {{"--listener-id", "5"}, Action::Run, 5},
            {{"--listener-id=0x10"}, Action::Run, 16},
            {{"--listener", "5"}, Action::Run, 5},  // getopt_long's unambiguous abbreviation
            {{"--help"}, Action::Help, 0},
            {{"--listener-id", "1", "--help"}, Action::Help, 1},
            {{"--version"}, Action::Version, 0},
    };
    for (const auto& [arguments, action, id] : cases) {
        SCOPED_TRACE(arguments.front());
        const DaemonCommand command = parse(arguments);
        EXPECT_EQ(action, command.action) << command.error;
        EXPECT_EQ(id, command.listenerId);
    }
}

TEST(DaemonCommandTest, RefusalsSayWhatIsWrong) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
            {{}, "--listener-id is missing"},
            {{"--listener-id"}, "--listener-id needs a value"},
            {{"--listener-id="},
             "--listener-id '' is not a number: give decimal digits or 0x "
             "and hexadecimal digits"},
            {{"--listener-id", "1", "--listener-id", "2"}, "--listener-id is given more than once"},
            {{"--listener"}, "--listener-id needs a value"},
            {{"--bogus"}, "unknown option \"--bogus\""},
            {{"--bogus=1"}, "unknown option \"--bogus\""},
            {{"-x"}, "unknown option \"-x\""},
            {{"-xy"}, "unknown option \"-x\""},
            {{"--help=1"}, "--help takes no value"},
            {{"--listener-id", "1", "extra"}, "unexpected argument \"extra\""},
            {{"extra", "--listener-id", "1"}, "unexpected argument \"extra\""},
            {{"--listener-id", "1", "--", "--help"}, "unexpected argument \"--help\""},
    };
    for (const auto& [arguments, error] : cases) {
        SCOPED_TRACE(error);
        const DaemonCommand command = parse(arguments);
        EXPECT_EQ(DaemonCommand::Action::Refuse, command.action);
        EXPECT_EQ(error, command.error);
    }
}

}  // namespace
}  // namespace morrowgate::testing
