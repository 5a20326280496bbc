#include "DaemonOptions.h"

#include <limits.h>

#include <cstdint>
#include <vector>

#include "morrowgate/CommandLine.h"
#include "morrowgate/HexDigit.h"

namespace {

enum Option { kListenerId, kHelp, kVersion };

const std::vector<morrowgate::OptionEntry> kOptions = {
        {"listener-id", 0, true, kListenerId},
        {"help", 0, false, kHelp},
        {"version", 0, false, kVersion},
};

// The value of |c| as a digit of |base| (10 or 16), or -1.
int digitValue(char c, int base) {
    const int value = morrowgate::hexDigitValue(static_cast<unsigned char>(c));
    return value < base ? value : -1;
}

}  // namespace

bool parseListenerId(const std::string& text, int* id, std::string* error) {
    const std::string quoted = "'" + text + "'";
    size_t position = 0;
    int base = 10;
    bool negative = false;
    if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        position = 2;
    } else if (!text.empty() && text[0] == '-') {
        negative = true;
        position = 1;
    }
    if (position == text.size()) {
        *error = "--listener-id " + quoted +
                 " is not a number: give decimal digits or 0x and "
                 "hexadecimal digits";
        return false;
    }
    // The magnitude of INT_MIN is the largest accepted, and only for a negative number.
    const uint64_t limit = negative ? uint64_t{INT_MAX} + 1 : uint64_t{INT_MAX};
    uint64_t value = 0;
    bool tooLarge = false;
    for (; position < text.size(); ++position) {
        const int digit = digitValue(text[position], base);
        if (digit < 0) {
            *error = "--listener-id " + quoted +
                     " is not a number: give decimal digits or 0x "
                     "and hexadecimal digits";
            return false;
        }
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (value > limit) {
            tooLarge = true;
            value = limit + 1;  // keeps the product in range while the digits are checked
        }
    }
    if (tooLarge) {
        *error = "--listener-id " + quoted +
                 " does not fit an int (-2147483648 to 2147483647, "
                 "or 0x0 to 0x7FFFFFFF)";
        return false;
    }
    *id = negative ? static_cast<int>(-static_cast<int64_t>(value)) : static_cast<int>(value);
    return true;
}

DaemonCommand parseDaemonCommand(int argc, char* const argv[]) {
    DaemonCommand command;
    morrowgate::CommandLine line;
    if (!morrowgate::parseCommandLine(argc, argv, kOptions, &line, &command.error)) {
        return command;
    }
    if (!line.operands.empty()) {
        command.error = morrowgate::unexpectedArgument(line.operands.front());
        return command;
    }
    bool haveId = false;
    bool help = false;
    bool version = false;
    for (const morrowgate::ParsedOption& option : line.options) {
        switch (option.id) {
            case kListenerId:
                if (haveId) {
                    command.error = "--listener-id is given more than once";
                    return command;
                }
                if (!parseListenerId(option.value, &command.listenerId, &command.error)) {
                    return command;
                }
                haveId = true;
                break;
            case kHelp:
                help = true;
                break;
            case kVersion:
                version = true;
                break;
        }
    }
    if (help) {
        command.action = DaemonCommand::Action::Help;
    } else if (version) {
        command.action = DaemonCommand::Action::Version;
    } else if (!haveId) {
        command.error = "--listener-id is missing";
    } else {
        command.action = DaemonCommand::Action::Run;
    }
    return command;
}

std::string daemonUsage() {
    return "Usage: morrowgate_listenerd --listener-id ID\n"
           "\n"
           "Hosts libMorrowgate_listener: answers the secure world's uid -> TEEC_UUID requests\n"
           "under the secure channel's listener id ID, and rebuilds the listener when the\n"
           "client-app-info service appears or comes back after it died. SIGTERM or SIGINT\n"
           "stops it.\n"
           "\n"
           "  --listener-id ID  decimal, or hexadecimal after 0x (19783 or 0x4D47); fits an int\n"
           "  --help            print this help and exit\n"
           "  --version         print the version and exit\n"
           "\n"
           "Exit status: 0 stopped by a signal; 1 the listener could not be started or\n"
           "stopped; 2 a bad command line.\n"
           "Logs: logcat -s UIDLookupListener morrowgate_listenerd\n";
}
