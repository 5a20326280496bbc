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
    std::vector<std::string> packages;
    CertificateDigest digest{};
};

struct UuidToolOptions {
    enum class Action { Derive, Table, Help, Version };
    Action action = Action::Derive;
    bool json = false;
    TEEC_UUID nameSpace = UID_NAMESPACE;

    Identity identity;            // Derive
    bool haveDigest = false;      // Derive, application: false while --cert is still to be read
    std::string certificatePath;  // Derive, application: "-" for standard input
    std::string tablePath;        // Table: "-" for standard input
};

// Parses argv[1..argc-1]. Returns true with *options filled; otherwise false with a one-line
// *error that names the argument at fault.
bool parseUuidToolOptions(int argc, const char* const* argv, UuidToolOptions* options,
                          std::string* error);

// The --help text, its numbers from the identity rules.
std::string uuidToolUsage();

}  // namespace morrowgate::tools
