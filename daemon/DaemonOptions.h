// The command line of morrowgate_listenerd: --listener-id ID [--service-deadline-ms MS]
// [--follow-service NAME]..., --help, --version.
#pragma once

#include <stdint.h>

#include <string>

#include "DaemonSettings.h"

constexpr int kExitUsage = 2;  // a bad command line; nothing was started

struct DaemonCommand {
    enum class Action { Run, Help, Version, Refuse };
    Action action = Action::Refuse;
    DaemonSettings settings;  // for Run; what the line does not give keeps its default
    std::string error;        // for Refuse: one line saying what is wrong
};

// Reads argv the way getopt_long does (also --listener-id=ID and unambiguous abbreviations).
// Not reentrant: it uses getopt's global state.
DaemonCommand parseDaemonCommand(int argc, char* const argv[]);

// A listener id: decimal digits, or 0x/0X and hexadecimal digits, with nothing before or after,
// from 0 to 4294967295 (0xFFFFFFFF). False with *error set otherwise.
bool parseListenerId(const std::string& text, uint32_t* id, std::string* error);

std::string daemonUsage();
