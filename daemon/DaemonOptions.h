// The command line of morrowgate_listenerd: --listener-id ID, --help, --version.
#pragma once

#include <string>

constexpr int kExitUsage = 2;  // a bad command line; nothing was started

struct DaemonCommand {
    enum class Action { Run, Help, Version, Refuse };
    Action action = Action::Refuse;
    int listenerId = 0;
    std::string error;  // for Refuse: one line saying what is wrong
};

// Reads argv the way getopt_long does (also --listener-id=ID and unambiguous abbreviations).
// Not reentrant: it uses getopt's global state.
DaemonCommand parseDaemonCommand(int argc, char* const argv[]);

// A listener id: decimal (an optional '-', digits) or 0x/0X and hexadecimal digits, with nothing
// before or after, whose value fits an int. False with *error set otherwise.
bool parseListenerId(const std::string& text, int* id, std::string* error);

std::string daemonUsage();
