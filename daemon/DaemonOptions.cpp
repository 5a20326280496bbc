#include "DaemonOptions.h"

#include <stdint.h>
#include <stdio.h>

#include <vector>

#include "RetryDelay.h"
#include "UIDLookupListener.h"
#include "morrowgate/ClientAppInfoService.h"
#include "morrowgate/CommandLine.h"
#include "morrowgate/Number.h"

namespace {

using Impl = UIDLookupListener::Impl;
using morrowgate::NumberBase;
using morrowgate::NumberRead;
using morrowgate::readNumber;

// kOptionCount ends the list: it sizes what is kept per option.
enum Option { kListenerId, kServiceDeadline, kFollowService, kHelp, kVersion, kOptionCount };

const std::vector<morrowgate::OptionEntry> kOptions = {
        {"listener-id", 0, true, kListenerId},
        {"service-deadline-ms", 0, true, kServiceDeadline},
        {"follow-service", 0, true, kFollowService},
        {"help", 0, false, kHelp},
        {"version", 0, false, kVersion},
};

bool parseServiceDeadline(const std::string& text, int64_t* deadlineMs, std::string* error) {
    uint64_t value = 0;
    const NumberRead read = readNumber(text, NumberBase::Decimal,
                                       static_cast<uint64_t>(Impl::kMaxServiceDeadlineMs), &value);
    if (read == NumberRead::Read && value > 0) {
        *deadlineMs = static_cast<int64_t>(value);
        return true;
    }
    *error = "--service-deadline-ms " + morrowgate::shownArgument(text) +
             (read == NumberRead::NotANumber
                      ? " is not a number of milliseconds: give decimal digits"
                      : " is out of range (1 to " + std::to_string(Impl::kMaxServiceDeadlineMs) +
                                " ms)");
    return false;
}

// A name the service manager registers: 1 to 127 of a-z, A-Z, 0-9, '_', '-', '.' and '/'.
bool isServiceName(const std::string& name) {
    constexpr size_t kMaxLength = 127;
    // An empty value, as from "--follow-service=", is refused here too.
    if (name.empty() || name.size() > kMaxLength) {
        return false;
    }
    for (const char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == '/';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

bool addFollowedService(const std::string& name, std::vector<std::string>* followed,
                        std::string* error) {
    const std::string shown = morrowgate::shownArgument(name);
    if (!isServiceName(name)) {
        *error = "--follow-service " + shown +
                 " is not a service name: give 1 to 127 of a-z A-Z 0-9 _ - . /";
        return false;
    }
    if (name == morrowgate::kClientAppInfoServiceName) {
        *error = "--follow-service " + shown + " is the client-app-info service, followed always";
        return false;
    }
    // A repeated name is refused rather than dropped, so the list holds distinct names in the
    // order of the command line.
    for (const std::string& given : *followed) {
        if (given == name) {
            *error = "--follow-service " + shown + " is given more than once";
            return false;
        }
    }
    followed->push_back(name);
    return true;
}

}  // namespace

bool parseListenerId(const std::string& text, uint32_t* id, std::string* error) {
    uint64_t value = 0;
    switch (readNumber(text, NumberBase::DecimalOrHex, UINT32_MAX, &value)) {
        case NumberRead::Read:
            *id = static_cast<uint32_t>(value);
            return true;
        case NumberRead::NotANumber:
            *error = "--listener-id " + morrowgate::shownArgument(text) +
                     " is not a number: give decimal digits or 0x and hexadecimal digits";
            return false;
        case NumberRead::TooLarge:
            break;
    }
    *error = "--listener-id " + morrowgate::shownArgument(text) +
             " is out of range (0 to 4294967295, or 0x0 to 0xFFFFFFFF)";
    return false;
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
    bool given[kOptionCount] = {};
    for (const morrowgate::ParsedOption& option : line.options) {
        const bool once = option.id == kListenerId || option.id == kServiceDeadline;
        if (given[option.id] && once) {
            command.error = option.name + " is given more than once";
            return command;
        }
        given[option.id] = true;
        bool read = true;
        switch (option.id) {
            case kListenerId:
                read = parseListenerId(option.value, &command.settings.listenerId, &command.error);
                break;
            case kServiceDeadline:
                read = parseServiceDeadline(option.value, &command.settings.serviceDeadlineMs,
                                            &command.error);
                break;
            case kFollowService:
                read = addFollowedService(option.value, &command.settings.followedServices,
                                          &command.error);
                break;
            case kHelp:
            case kVersion:
                break;
        }
        if (!read) {
            return command;
        }
    }
    if (given[kHelp]) {
        command.action = DaemonCommand::Action::Help;
    } else if (given[kVersion]) {
        command.action = DaemonCommand::Action::Version;
    } else if (!given[kListenerId]) {
        command.error = "--listener-id is missing";
    } else {
        command.action = DaemonCommand::Action::Run;
    }
    return command;
}

std::string daemonUsage() {
    // Read only for the delays quoted in the text. They are divided by 1000 to show seconds, which
    // drops any fraction: a count of 1500 would print as 1.
    const RetryDelay delays;
    // The finished text, numbers included, has to fit in 2047 characters, because snprintf cuts
    // off the rest; enlarge the buffer when the help grows past that.
    char text[2048];
    snprintf(text, sizeof(text),
             "Usage: morrowgate_listenerd --listener-id ID [--service-deadline-ms MS]\n"
             "                            [--follow-service NAME]...\n"
             "\n"
             "Hosts libMorrowgate_listener: answers the secure world's uid -> TEEC_UUID requests\n"
             "under the secure channel's listener id ID, and rebuilds the listener when the\n"
             "client-app-info service appears or comes back after it died, and so for each\n"
             "service it is told to follow. A listener that cannot be started is tried again\n"
             "after %lld s, then after twice the previous delay, up to %lld s, and at once\n"
             "when a followed service appears. SIGTERM or SIGINT stops it.\n"
             "\n"
             "  --listener-id ID          0 to 4294967295: decimal, or hexadecimal after 0x\n"
             "                            (19783 or 0x4D47)\n"
             "  --service-deadline-ms MS  how long a lookup waits for the client-app-info\n"
             "                            service: 1 to %lld ms (default %lld)\n"
             "  --follow-service NAME     a service the secure channel needs, such as its HAL\n"
             "                            instance: its return rebuilds the listener; may be\n"
             "                            given several times\n"
             "  --help                    print this help and exit\n"
             "  --version                 print the version and exit\n"
             "\n"
             "Exit status: 0 stopped by a signal; 1 a listener could not be stopped, or the\n"
             "daemon could not set up its signals; 2 a bad command line.\n"
             "Logs: logcat -s UIDLookupListener morrowgate_listenerd\n",
             static_cast<long long>(delays.first().count() / 1000),
             static_cast<long long>(delays.longest().count() / 1000),
             static_cast<long long>(Impl::kMaxServiceDeadlineMs),
             static_cast<long long>(Impl::kDefaultServiceDeadlineMs));
    return text;
}
