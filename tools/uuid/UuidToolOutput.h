// What morrowgate-uuid prints for a derived identity.
#pragma once

#include <string>
#include <vector>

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

// The record as a C initialiser of a TEEC_UUID or TEE_UUID, its fields as the record holds them:
// "{ 0x3ef7fc74, 0x512c, 0xe856, { 0x98, 0x1e, 0x35, 0x72, 0x40, 0x59, 0x17, 0x62 } }".
std::string cInitializer(const TEEC_UUID& uuid);

// An identity and the UUID derived for it: an entry of a table.
struct DerivedEntry {
    Identity identity;  // with its uid
    DerivedIdentity derived;
};

// What a C header of a table is made of besides its entries.
struct CHeaderShape {
    std::string type;    // the elements' type: TEE_UUID, TEEC_UUID, ...
    std::string name;    // the array's; the guard and the count are made from it
    std::string source;  // what the table was read from, for the header's first comment
    std::string madeBy;  // the program and its version, likewise
    TEEC_UUID nameSpace;
};

// A C99 header that compiles wherever |shape.type| is defined: an include guard, the array with
// one initialiser a line, each commented with the uid (and the name it was given by), packages
// and digest it stands for, a macro with the count, an array of the entries' names (a system
// uid's name or number, an app's package names) and a function that finds a UUID's entry.
// |entries| must not be empty: C has no empty arrays.
std::string cHeader(const CHeaderShape& shape, const std::vector<DerivedEntry>& entries);

}  // namespace morrowgate::tools
