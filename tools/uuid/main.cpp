// morrowgate-uuid: the UUID the listener answers for an identity, computed offline with the
// library's own derivation, so allow-lists can be written before any device exists.

#include <stdio.h>

#include <string>

#include "CertificateDigest.h"
#include "UuidToolOptions.h"
#include "UuidToolOutput.h"

namespace {

constexpr int kBadInput = 2;

int fail(const std::string& message) {
    fprintf(stderr, "morrowgate-uuid: %s\nTry 'morrowgate-uuid --help'.\n", message.c_str());
    return kBadInput;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace morrowgate::tools;
    UuidToolOptions options;
    std::string error;
    if (!parseUuidToolOptions(argc, argv, &options, &error)) return fail(error);
    if (options.help) {
        fputs(kUuidToolUsage, stdout);
        return 0;
    }
    if (!options.system && !options.haveDigest) {
        if (!readCertificateDigest(options.certificatePath, &options.digest, &error)) {
            return fail(error);
        }
        options.haveDigest = true;
    }
    const DerivedIdentity identity = deriveIdentity(options);
    const std::string out = options.json ? jsonOutput(options, identity) : plainOutput(identity);
    fputs(out.c_str(), stdout);
    if (fflush(stdout) != 0) {
        perror("morrowgate-uuid: writing the result");
        return 1;
    }
    return 0;
}
