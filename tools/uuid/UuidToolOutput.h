// What morrowgate-uuid prints for a derived identity.
#pragma once

#include <string>

#include "UuidToolOptions.h"

namespace morrowgate::tools {

struct DerivedIdentity {
    std::string name;  // the bytes hashed
    TEEC_UUID uuid;
};

// Derives the UUID the listener answers for a parsed identity whose digest is known.
DerivedIdentity deriveIdentity(const UuidToolOptions& options);

// The UUID text and a newline.
std::string plainOutput(const DerivedIdentity& identity);

// One JSON object on one line, newline-terminated.
std::string jsonOutput(const UuidToolOptions& options, const DerivedIdentity& identity);

// |text| as a JSON string literal, quotes included; |text| is UTF-8.
std::string jsonString(const std::string& text);

}  // namespace morrowgate::tools
