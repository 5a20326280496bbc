// morrowgate-uuid: the UUID the listener answers for an identity, computed offline with the
// library's own derivation, so allow-lists can be written before any device exists.

#include <stdio.h>

#include <string>

#include "CertificateDigest.h"
#include "DigestText.h"
#include "PackageNameForm.h"
#include "Program.h"
#include "SystemUidNames.h"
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
// A digest's line is short; standard input holding more is no such line, and is not read whole.
constexpr size_t kMaxDigestInputSize = 64 * 1024;

// Returns the exit code so that callers can report and leave in one statement. The message goes to
// standard error, keeping standard output for results.
int badInput(const std::string& message) {
    fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, message.c_str(), kProgram);
    return kExitBadInput;
}

// A failed write becomes kExitFailure, so a script can't take lost output for success.
int print(const std::string& text) {
    return writeStandardOutput(kProgram, text) ? kExitOk : kExitFailure;
}

// All or nothing: output is built only once the whole table has been read and has no bad line, so
// a reader never gets a partial list. A "-" path is shown as "<stdin>" in messages and in the C
// header's first comment.
int runTableAction(const UuidToolOptions& options) {
    const std::string label = options.tablePath == "-" ? "<stdin>" : options.tablePath;
    std::string text;
    std::string reason;
    if (!readInput(options.tablePath, kMaxTableFileSize, &text, &reason)) {
        return badInput("--table: cannot read " + inputName(options.tablePath) + ": " + reason);
    }
    const TableRun run = runTable(label, text, options.nameSpace);
    // Printed before the badLines check, so diagnostics appear even for a table that is then
    // accepted.
    for (const std::string& line : run.diagnostics) fprintf(stderr, "%s\n", line.c_str());
    if (run.badLines > 0) {
        fprintf(stderr, "%s: %s: %s, so nothing was printed\n", kProgram, label.c_str(),
                counted(run.badLines, "bad line").c_str());
        return kExitBadInput;
    }
    // An empty table is an error only for C output. Text and JSON give a warning, print nothing
    // and still succeed if the write does.
    if (run.entries.empty()) {
        if (options.format == OutputFormat::C) {
            return badInput("--table: " + label +
                            " holds no identities, and a C array cannot be empty");
        }
        fprintf(stderr, "%s: warning: %s holds no identities\n", kProgram, label.c_str());
    }
    std::string output;
    switch (options.format) {
        case OutputFormat::Text:
            for (const DerivedEntry& entry : run.entries) {
                output += tableOutput(entry.identity.uid, entry.derived);
            }
            break;
        // One object a line with no enclosing array, so the output can be read line by line.
        case OutputFormat::Json:
            for (const DerivedEntry& entry : run.entries) {
                output += jsonOutput(options.nameSpace, entry.identity, entry.derived);
            }
            break;
        case OutputFormat::C:
            // The braces fill CHeaderShape by position: type, name, source, madeBy, nameSpace. Its
            // first four members are all strings, so swapping two would still compile.
            output = cHeader({options.cType, options.cName, label, programVersion(kProgram),
                              options.nameSpace},
                             run.entries);
            break;
    }
    return print(output);
}

int listUidsAction(const UuidToolOptions& options) {
    std::string output;
    for (const SystemUidName& id : systemUidNames()) {
        if (options.format == OutputFormat::Json) {
            output += "{\"uid\":" + std::to_string(id.uid) + ",\"name\":" + jsonString(id.name) +
                      "}\n";
            continue;
        }
        char line[64];
        snprintf(line, sizeof(line), "%-5u %s\n", id.uid, id.name);
        output += line;
    }
    return print(output);
}

// On false, |error| holds the whole message for badInput(), option name included. On success the
// digest is stored in |options|.
bool readDigestFromInput(UuidToolOptions& options, std::string* error) {
    std::string text;
    std::string reason;
    if (!readInput("-", kMaxDigestInputSize, &text, &reason)) {
        *error = "--cert-digest: cannot read standard input: " + reason;
        return false;
    }
    // Empty input gets its own message here instead of reaching the parser.
    if (text.empty()) {
        *error = "--cert-digest: standard input is empty";
        return false;
    }
    return parseCertificateDigest(text, &options.identity.digest, error);
}

int deriveAction(UuidToolOptions& options) {
    // An application identity needs its digest before anything is derived. It may already be in
    // the options; otherwise it comes from standard input or from the certificate file. A system
    // identity skips this, as its name doesn't depend on a digest.
    if (!options.identity.system && !options.haveDigest) {
        std::string error;
        const bool read = options.digestFromInput
                                  ? readDigestFromInput(options, &error)
                                  : readCertificateDigest(options.certificatePath,
                                                          &options.identity.digest, &error);
        if (!read) return badInput(error);
        options.haveDigest = true;
    }
    // Warnings go to standard error and don't stop the derivation or change the exit code.
    for (const std::string& package : options.identity.packages) {
        const std::string warning = packageNameWarning(package);
        if (!warning.empty()) fprintf(stderr, "%s: warning: %s\n", kProgram, warning.c_str());
    }
    const DerivedIdentity derived = deriveIdentity(options.nameSpace, options.identity);
    switch (options.format) {
        case OutputFormat::Text:
            return print(plainOutput(derived));
        case OutputFormat::Json:
            return print(jsonOutput(options.nameSpace, options.identity, derived));
        // Leaves the switch for the return below it, so the function ends in a return on every
        // path. The initialiser is printed with no comma or semicolon after it, ready to paste.
        case OutputFormat::C:
            break;
    }
    return print(cInitializer(derived.uuid) + "\n");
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
        case UuidToolOptions::Action::ListUids:
            return listUidsAction(options);
        case UuidToolOptions::Action::Table:
            return runTableAction(options);
        case UuidToolOptions::Action::Derive:
            break;
    }
    return deriveAction(options);
}
