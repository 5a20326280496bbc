// What the demo asks the listener, and what the listener must answer to each request, worked
// out from the demo's own table of apps.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "AppInfoTable.h"
#include "UIDLookupListener.h"

namespace morrowgate::demo {

// A command the listener does not serve; it must send no response to it.
constexpr uint32_t kUnknownCommand = 0x2000;

// The client-app-info service's table when no --table is given.
extern const char kBuiltInTable[];

struct DemoRequest {
    uint32_t cmdId;
    uint32_t uid;
};

enum class Kind { System, App, Refused, UnknownCommand };

// "system", "app", "refused" or "unknown command".
const char* kindName(Kind kind);

struct Expectation {
    Kind kind;
    bool answered;       // false: the listener must send nothing
    uint32_t status;     // when answered
    TEEC_UUID uuid;      // when answered: the derived UUID, or all zeros on a refusal
    std::string name;    // the bytes hashed, when a UUID is derived
    std::string reason;  // why nothing is derived, otherwise
};

// System uids 0 and 1000, every uid of the table, the first application uid the table lacks,
// uid 20000, and an unknown command.
std::vector<DemoRequest> defaultRequests(const sample::AppInfoTable& table);

// A lookup for each uid, in order.
std::vector<DemoRequest> lookupRequests(const std::vector<uint32_t>& uids);

// The answer the listener owes |request| when the service answers from |table|.
Expectation expectationFor(const DemoRequest& request, const sample::AppInfoTable& table);

// The 20 bytes the secure world sends for |request|.
std::vector<uint8_t> requestBytes(const DemoRequest& request);

// The 20 bytes the listener must send back; empty when it must send nothing.
std::vector<uint8_t> responseBytes(const Expectation& expectation);

}  // namespace morrowgate::demo
