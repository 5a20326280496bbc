// The command line of morrowgate-uuid, checked against what the listener would answer.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "IdentityName.h"
#include "morrowgate/UidNamespace.h"

namespace morrowgate::tools {

// Whose UUID is wanted: a system uid, or an application's packages and certificate digest.
struct Identity {
    bool system = false;
    uint32_t uid = 0;  // a system uid; for an application, the table's uid if it has one
    bool haveUid = false;
    std::string uidName;  // the name the uid was given by ("radio"); empty for a number
    std::vector<std::string> packages;
    CertificateDigest digest{};
};

// How the UUIDs are printed: their text, one JSON object a line, or C.
enum class OutputFormat { Text, Json, C };

struct UuidToolOptions {
    enum class Action { Derive, Table, ListUids, Help, Version };
    Action action = Action::Derive;
    OutputFormat format = OutputFormat::Text;
    TEEC_UUID nameSpace = UID_NAMESPACE;

    Identity identity;  // Derive
    // Derive, application: false while the digest or the certificate is still to be read.
    bool haveDigest = false;
    bool digestFromInput = false;  // Derive: --cert-digest -, the digest's text on standard input
    std::string certificatePath;   // Derive, application: "-" for standard input
    std::string tablePath;         // Table: "-" for standard input
    // Table, C: the type of the array's elements, and its name, from which the header's guard
    // and the count's macro are made.
    std::string cType = "TEE_UUID";
    std::string cName = "morrowgate_allowed_callers";
};

// Parses argv[1..argc-1]. Returns true with *options filled; otherwise false with a one-line
// *error that names the argument at fault.
bool parseUuidToolOptions(int argc, const char* const* argv, UuidToolOptions* options,
                          std::string* error);

// The --help text, its numbers from the identity rules.
std::string uuidToolUsage();

}  // namespace morrowgate::tools
