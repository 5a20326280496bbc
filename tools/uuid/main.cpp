// morrowgate-uuid: the UUID the listener answers for an identity, computed offline with the
// library's own derivation, so allow-lists can be written before any device exists.

#include <stdio.h>

#include <string>

#include "CertificateDigest.h"
#include "PackageNameForm.h"
#include "Program.h"
#include "UuidTable.h"
#include "UuidToolOptions.h"
#include "UuidToolOutput.h"
#include "Wording.h"
#include "morrowgate/ReadInput.h"
#include "morrowgate/TableText.h"

namespace {

using namespace morrowgate::tools;
using morrowgate::inputName;
using morrowgate::kMaxTableFileSize;
using morrowgate::readInput;

constexpr char kProgram[] = "morrowgate-uuid";

int badInput(const std::string& message) {
    fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, message.c_str(), kProgram);
    return kExitBadInput;
}

int print(const std::string& text) {
    return writeStandardOutput(kProgram, text) ? kExitOk : kExitFailure;
}

int runTableAction(const UuidToolOptions& options) {
    const std::string label = options.tablePath == "-" ? "<stdin>" : options.tablePath;
    std::string text;
    std::string reason;
    if (!readInput(options.tablePath, kMaxTableFileSize, &text, &reason)) {
        return badInput("--table: cannot read " + inputName(options.tablePath) + ": " + reason);
    }
    const TableRun run = runTable(label, text, options.nameSpace, options.json);
    for (const std::string& line : run.diagnostics) fprintf(stderr, "%s\n", line.c_str());
    if (run.badLines > 0) {
        fprintf(stderr, "%s: %s: %s, so nothing was printed\n", kProgram, label.c_str(),
                counted(run.badLines, "bad line").c_str());
        return kExitBadInput;
    }
    if (run.output.empty()) {
        fprintf(stderr, "%s: warning: %s holds no identities\n", kProgram, label.c_str());
    }
    return print(run.output);
}

int deriveAction(UuidToolOptions& options) {
    if (!options.identity.system && !options.haveDigest) {
        std::string error;
        if (!readCertificateDigest(options.certificatePath, &options.identity.digest, &error)) {
            return badInput(error);
        }
        options.haveDigest = true;
    }
    for (const std::string& package : options.identity.packages) {
        const std::string warning = packageNameWarning(package);
        if (!warning.empty()) fprintf(stderr, "%s: warning: %s\n", kProgram, warning.c_str());
    }
    const DerivedIdentity derived = deriveIdentity(options.nameSpace, options.identity);
    return print(options.json ? jsonOutput(options.nameSpace, options.identity, derived)
                              : plainOutput(derived));
}

}  // namespace

int main(int argc, char** argv) {
    reportBrokenPipes();
    UuidToolOptions options;
    std::string error;
    if (!parseUuidToolOptions(argc, argv, &options, &error)) return badInput(error);
    switch (options.action) {
        case UuidToolOptions::Action::Help:
            return print(uuidToolUsage());
        case UuidToolOptions::Action::Version:
            return print(versionText(kProgram));
        case UuidToolOptions::Action::Table:
            return runTableAction(options);
        case UuidToolOptions::Action::Derive:
            break;
    }
    return deriveAction(options);
}
