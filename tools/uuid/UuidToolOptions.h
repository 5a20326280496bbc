// The command line of morrowgate-uuid, checked against what the listener would answer.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "IdentityName.h"
#include "UIDLookupListener.h"

namespace morrowgate::tools {

struct UuidToolOptions {
    bool help = false;
    bool json = false;
    TEEC_UUID nameSpace = UID_NAMESPACE;
    std::string nameSpaceText;  // as given with --namespace, empty for the build's

    // A system identity (--uid) or an application one (--package with a digest or --cert).
    bool system = false;
    uint32_t uid = 0;
    std::vector<std::string> packages;
    bool haveDigest = false;
    CertificateDigest digest{};
    std::string certificatePath;  // digest still to be read from this file
};

// Parses argv[1..argc-1]. Returns true with *options filled; otherwise false with a one-line
// *error that names the argument at fault.
bool parseUuidToolOptions(int argc, const char* const* argv, UuidToolOptions* options,
                          std::string* error);

// Parses a digest given as 40 hex digits, or as 20 colon-separated pairs the way openssl prints
// a fingerprint. Returns false with *error when it is neither.
bool parseCertificateDigest(const std::string& text, CertificateDigest* digest, std::string* error);

extern const char kUuidToolUsage[];

}  // namespace morrowgate::tools
