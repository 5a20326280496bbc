// What morrowgate-uuid prints for a derived identity.
#pragma once

#include <string>

#include "UuidToolOptions.h"

namespace morrowgate::tools {

struct DerivedIdentity {
    std::string name;  // the bytes hashed
    TEEC_UUID uuid;
};

// Derives the UUID the listener answers for an identity it accepts (a system uid, or packages
// whose string has an accepted length; the digest is always whole).
DerivedIdentity deriveIdentity(const TEEC_UUID& nameSpace, const Identity& identity);

// The UUID text and a newline.
std::string plainOutput(const DerivedIdentity& derived);

// "<uid> <UUID>" and a newline: a line of --table's output.
std::string tableOutput(uint32_t uid, const DerivedIdentity& derived);

// One JSON object on one line, newline-terminated; "uid" is there when the identity has one.
std::string jsonOutput(const TEEC_UUID& nameSpace, const Identity& identity,
                       const DerivedIdentity& derived);

// |text| as a JSON string literal, quotes included; |text| is UTF-8.
std::string jsonString(const std::string& text);

}  // namespace morrowgate::tools
