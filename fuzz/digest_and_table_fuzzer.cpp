// Reads arbitrary bytes as morrowgate-uuid reads what people give it: as a certificate digest's
// line (--cert-digest) and as an app-info table (--table), the same bytes both ways.
//
// Invariants, the digest: a line is taken only when, without the blanks, line ends and
// byte-order mark around it, it is one line with no control character but tabs, and ends in the
// digest taken, as 40 hex digits or 20 colon-separated pairs of them; a refusal is one line that
// begins "--cert-digest: \"" and is short however long the input. Reading the same bytes again
// gives the same answer.
// Invariants, the table: good lines and faults each come in file order, never on the same line,
// and within the text's lines; a good line's uid is an int32, its package names are well-formed
// UTF-8 without control characters, blanks, commas or '#', and the lines of one uid name the same
// packages, each with another digest; every reason and diagnostic is one short line; every
// entry the tool would print is a system uid's, or an app's whose package names total 1 to 255
// bytes.

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "DigestText.h"
#include "FuzzCheck.h"
#include "SystemUidNames.h"
#include "UuidTable.h"
#include "morrowgate/TableText.h"
#include "morrowgate/UidNamespace.h"
#include "morrowgate/Utf8.h"

namespace {

using morrowgate::ParsedTable;
using morrowgate::TableLine;
using morrowgate::tools::CertificateDigest;

// However long the input, what a message shows of it is cut.
constexpr size_t kLongestMessage = 2000;

bool isOneShortLine(const std::string& text) {
    if (text.size() > kLongestMessage) return false;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

bool isBlankOrLineEnd(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string withoutSurroundings(std::string text) {
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    while (!text.empty() && isBlankOrLineEnd(text.front())) text.erase(0, 1);
    while (!text.empty() && isBlankOrLineEnd(text.back())) text.pop_back();
    return text;
}

std::string lowerCase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void checkDigest(const std::string& input) {
    CertificateDigest digest{};
    std::string error;
    const bool taken = morrowgate::tools::parseCertificateDigest(input, &digest, &error);
    CertificateDigest again{};
    std::string errorAgain;
    FUZZ_CHECK(morrowgate::tools::parseCertificateDigest(input, &again, &errorAgain) == taken &&
                       again == digest && errorAgain == error,
               "a second reading differs");
    if (!taken) {
        FUZZ_CHECK(error.compare(0, 16, "--cert-digest: \"") == 0, "refusal: %s", error.c_str());
        FUZZ_CHECK(isOneShortLine(error), "refusal of %zu bytes, or not one line", error.size());
        return;
    }
    const std::string line = withoutSurroundings(input);
    for (unsigned char c : line) {
        FUZZ_CHECK((c >= 0x20 || c == '\t') && c != 0x7F, "taken with the byte 0x%02x", c);
    }
    const std::string hex = morrowgate::tools::lowerHex(digest.data(), digest.size());
    std::string pairs;
    for (size_t i = 0; i < hex.size(); i += 2) pairs += (i == 0 ? "" : ":") + hex.substr(i, 2);
    const std::string seen = lowerCase(line);
    FUZZ_CHECK(endsWith(seen, hex) || endsWith(seen, pairs), "taken %s from %s", hex.c_str(),
               line.c_str());
}

bool isPackageName(const std::string& name) {
    if (!morrowgate::isWellFormedUtf8(name) || !morrowgate::packageNameFault(name).empty()) {
        return false;
    }
    return name.find_first_of(" \t,#") == std::string::npos;
}

void checkTable(const std::string& input) {
    size_t lineCount = 1;
    for (char c : input) lineCount += c == '\n' ? 1 : 0;
    const ParsedTable parsed =
            morrowgate::parseTableText(input, morrowgate::tools::systemUidOfName);

    size_t last = 0;
    std::map<size_t, bool> seen;
    for (const morrowgate::TableFault& fault : parsed.faults) {
        FUZZ_CHECK(fault.line > last && fault.line <= lineCount, "fault on line %zu", fault.line);
        FUZZ_CHECK(isOneShortLine(fault.reason), "reason: %s", fault.reason.c_str());
        last = fault.line;
        seen[fault.line] = true;
    }
    last = 0;
    std::map<uint32_t, const TableLine*> firstOfUid;
    std::map<uint32_t, std::vector<std::vector<uint8_t>>> digestsOfUid;
    for (const TableLine& line : parsed.lines) {
        FUZZ_CHECK(line.line > last && line.line <= lineCount, "good line %zu", line.line);
        FUZZ_CHECK(seen.count(line.line) == 0, "line %zu both good and bad", line.line);
        FUZZ_CHECK(line.uid <= INT32_MAX, "uid %u", line.uid);
        last = line.line;
        for (const std::string& name : line.packageNames) {
            FUZZ_CHECK(isPackageName(name), "package name of %zu bytes on line %zu", name.size(),
                       line.line);
        }
        const auto [first, added] = firstOfUid.emplace(line.uid, &line);
        FUZZ_CHECK(added || first->second->packageNames == line.packageNames,
                   "uid %u with other packages on line %zu", line.uid, line.line);
        for (const std::vector<uint8_t>& digest : digestsOfUid[line.uid]) {
            FUZZ_CHECK(digest != line.certificate, "uid %u's digest again on line %zu", line.uid,
                       line.line);
        }
        digestsOfUid[line.uid].push_back(line.certificate);
    }

    const morrowgate::tools::TableRun run =
            morrowgate::tools::runTable("<fuzz>", input, UID_NAMESPACE);
    for (const std::string& diagnostic : run.diagnostics) {
        FUZZ_CHECK(isOneShortLine(diagnostic), "diagnostic: %s", diagnostic.c_str());
    }
    FUZZ_CHECK(run.badLines >= parsed.faults.size(), "%zu bad lines, %zu faults", run.badLines,
               parsed.faults.size());
    for (const morrowgate::tools::DerivedEntry& entry : run.entries) {
        const morrowgate::tools::Identity& identity = entry.identity;
        const auto kind = morrowgate::tools::uidKind(identity.uid);
        FUZZ_CHECK(kind != morrowgate::tools::UidKind::Refused, "uid %u printed", identity.uid);
        FUZZ_CHECK(identity.system == (kind == morrowgate::tools::UidKind::System),
                   "uid %u of the wrong kind", identity.uid);
        if (!identity.system) {
            FUZZ_CHECK(morrowgate::tools::isAcceptedPackageStringLength(
                               morrowgate::tools::packageStringLength(identity.packages)),
                       "uid %u's packages", identity.uid);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    checkDigest(input);
    checkTable(input);
    return 0;
}
