// The command line of morrowgate_listenerd: --listener-id ID [--service-deadline-ms MS]
// [--follow-service NAME]..., --help, --version.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

constexpr int kExitUsage = 2;  // a bad command line; nothing was started

struct DaemonCommand {
    enum class Action { Run, Help, Version, Refuse };
    Action action = Action::Refuse;
    // The id the secure channel registers the listener under, as the channel takes it.
    uint32_t listenerId = 0;
    int64_t serviceDeadlineMs;  // the listener's default unless given
    // Services besides the client-app-info service whose return rebuilds the listener.
    std::vector<std::string> followedServices;
    std::string error;  // for Refuse: one line saying what is wrong

    DaemonCommand();
};

// Reads argv the way getopt_long does (also --listener-id=ID and unambiguous abbreviations).
// Not reentrant: it uses getopt's global state.
DaemonCommand parseDaemonCommand(int argc, char* const argv[]);

// A listener id: decimal digits, or 0x/0X and hexadecimal digits, with nothing before or after,
// from 0 to 4294967295 (0xFFFFFFFF). False with *error set otherwise.
bool parseListenerId(const std::string& text, uint32_t* id, std::string* error);

std::string daemonUsage();
