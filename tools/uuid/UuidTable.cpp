#include "UuidTable.h"

#include <stdint.h>

#include <algorithm>
#include <map>

#include "DigestText.h"
#include "IdentityName.h"
#include "PackageNameForm.h"
#include "SystemUidNames.h"
#include "Wording.h"
#include "morrowgate/TableText.h"

namespace morrowgate::tools {
namespace {

// What built.length measures depends on the fault: the digest's bytes for one, the joined names'
// bytes for the other.
std::string refusal(const TableLine& line, const NameResult& built) {
    switch (built.fault) {
        case NameFault::CertificateSize: {
            const std::string hint = otherHashHint(built.length);
            return "uid " + std::to_string(line.uid) + ": the certificate digest is " +
                   counted(built.length, "byte") + ", and the listener refuses any but " +
                   std::to_string(kCertificateDigestSize) + (hint.empty() ? "" : "; " + hint);
        }
        case NameFault::PackageStringLength:
            return "uid " + std::to_string(line.uid) + ": the package names total " +
                   std::to_string(built.length) + " bytes, and the listener answers only " +
                   std::to_string(identity::kMinPackageStringLength) + " to " +
                   std::to_string(identity::kMaxPackageStringLength);
        case NameFault::None:
            break;
    }
    return "";
}

}  // namespace

TableRun runTable(const std::string& label, const std::string& text, const TEEC_UUID& nameSpace) {
    TableRun run;
    const ParsedTable parsed = parseTableText(text, systemUidOfName);
    auto at = [&label](size_t line) { return label + ":" + std::to_string(line) + ": "; };
    // Faults and lines are each in file order; merge them so that diagnostics are too.
    size_t nextFault = 0;
    auto faultsBefore = [&](size_t line) {
        for (; nextFault < parsed.faults.size() && parsed.faults[nextFault].line < line;
             ++nextFault) {
            run.diagnostics.push_back(at(parsed.faults[nextFault].line) +
                                      parsed.faults[nextFault].reason);
            ++run.badLines;
        }
    };
    std::map<uint32_t, size_t> systemLines;
    for (const TableLine& line : parsed.lines) {
        faultsBefore(line.line);
        Identity identity;
        identity.uid = line.uid;
        identity.haveUid = true;
        identity.uidName = line.uidName;
        switch (uidKind(line.uid)) {
            case UidKind::Refused:
                run.diagnostics.push_back(at(line.line) + "uid " + std::to_string(line.uid) +
                                          " is refused by the listener: uids of " +
                                          std::to_string(kFirstRefusedUid) +
                                          " and above have no UUID");
                ++run.badLines;
                continue;
            case UidKind::System:
                identity.system = true;
                // The lines of a uid are its app's certificates, and a system uid has no app.
                if (const auto [first, added] = systemLines.emplace(line.uid, line.line); !added) {
                    run.diagnostics.push_back(at(line.line) + "uid " + std::to_string(line.uid) +
                                              " was given on line " +
                                              std::to_string(first->second) +
                                              " already: a system uid has one UUID");
                    ++run.badLines;
                    continue;
                }
                if (!line.packageNames.empty() || !line.certificate.empty()) {
                    run.diagnostics.push_back(
                            at(line.line) + "warning: uid " + std::to_string(line.uid) +
                            " is a system uid: its UUID is that of " +
                            quoted(systemName(line.uid)) +
                            ", and the listener never asks for its packages or digest");
                }
                break;
            case UidKind::Application: {
                std::string name;
                const NameResult built = applicationName(line.packageNames, line.certificate.data(),
                                                         line.certificate.size(), &name);
                if (built.fault != NameFault::None) {
                    run.diagnostics.push_back(at(line.line) + refusal(line, built));
                    ++run.badLines;
                    continue;
                }
                identity.packages = line.packageNames;
                std::copy(line.certificate.begin(), line.certificate.end(),
                          identity.digest.begin());
                for (const std::string& package : identity.packages) {
                    const std::string warning = packageNameWarning(package);
                    if (!warning.empty())
                        run.diagnostics.push_back(at(line.line) + "warning: " + warning);
                }
                break;
            }
        }
        run.entries.push_back({identity, deriveIdentity(nameSpace, identity)});
    }
    faultsBefore(SIZE_MAX);
    return run;
}

}  // namespace morrowgate::tools
