#include "morrowgate/TableText.h"

#include <map>
#include <string_view>

#include "morrowgate/HexText.h"
#include "morrowgate/Number.h"
#include "morrowgate/ShownText.h"
#include "morrowgate/Utf8.h"

namespace morrowgate {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// A field is shown whole in a message up to this many bytes.
constexpr size_t kShownBytes = 80;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isControl(uint32_t codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && isBlank(line[pos])) ++pos;
        size_t end = pos;
        while (end < line.size() && !isBlank(line[end])) ++end;
        if (end > pos) fields.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    return fields;
}

bool isDecimal(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool parseUid(std::string_view text, UidNameLookup lookupName, uint32_t* uid, std::string* reason) {
    const std::string shown = quotedText(text, NonAscii::Escape, kShownBytes);
    if (!isDecimal(text)) {
        if (lookupName != nullptr) {
            std::string why;
            if (lookupName(std::string(text), uid, &why)) return true;
            *reason = "uid " + shown + " " + why;
            return false;
        }
    } else {
        // A uid travels to the service as a 32-bit signed int.
        uint64_t value = 0;
        if (readNumber(text, NumberBase::Decimal, INT32_MAX, &value) == NumberRead::Read) {
            *uid = static_cast<uint32_t>(value);
            return true;
        }
    }
    *reason = "uid " + shown + " is not a number from 0 to 2147483647";
    return false;
}

bool parseDigest(std::string_view text, std::vector<uint8_t>* digest, std::string* reason) {
    digest->clear();
    if (text == "-") return true;
    const std::string shown = "digest " + quotedText(text, NonAscii::Escape, kShownBytes);
    switch (parseHexBytes(text, digest)) {
        case HexFault::None:
            return true;
        case HexFault::OddDigits:
            *reason = shown + " has an odd number of hex digits";
            return false;
        case HexFault::NotHex:
            *reason = shown + " is not hexadecimal";
            return false;
        case HexFault::BadPairs:
            *reason = shown + " is not in colon-separated pairs of hex digits";
            return false;
    }
    return false;
}

// An empty name among others adds nothing to the package string, as it does when the service
// answers one; whether the names total enough bytes is the reader's to judge.
bool parsePackages(std::string_view text, std::vector<std::string>* names, std::string* reason) {
    names->clear();
    if (text == "-") return true;
    size_t pos = 0;
    while (true) {
        const size_t comma = text.find(',', pos);
        const std::string name(text.substr(
                pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
        const std::string fault = packageNameFault(name);
        if (!fault.empty()) {
            *reason = "package name " + fault;
            return false;
        }
        names->push_back(name);
        if (comma == std::string_view::npos) return true;
        pos = comma + 1;
    }
}

// Why a second line of a uid is no other certificate of the app its earlier lines name; empty
// when it is one.
std::string repeatFault(const TableLine& entry, const std::vector<const TableLine*>& earlier) {
    const std::string uid = "uid " + std::to_string(entry.uid);
    const TableLine& first = *earlier.front();
    if (entry.packageNames != first.packageNames) {
        return uid + " was given on line " + std::to_string(first.line) +
               " with other package names; the lines of a uid are one app's, one for each "
               "certificate it is signed with";
    }
    for (const TableLine* line : earlier) {
        if (line->certificate == entry.certificate) {
            return uid + " was given on line " + std::to_string(line->line) +
                   " with the same package names and certificate digest";
        }
    }
    return "";
}

}  // namespace

std::string packageNameFault(const std::string& name) {
    const std::string shown = quotedText(name, NonAscii::Escape, kShownBytes);
    for (size_t i = 0; i < name.size();) {
        uint32_t codePoint = 0;
        const size_t length = utf8SequenceAt(name, i, &codePoint);
        // The service answers UTF-16: only well-formed UTF-8 comes back from it unchanged.
        if (length == 0) return shown + " is not UTF-8";
        if (isControl(codePoint)) {
            return shown + " holds the control character " +
                   quotedText(std::string_view(name).substr(i, length), NonAscii::Escape) +
                   ", which no Android package name holds";
        }
        i += length;
    }
    return "";
}

ParsedTable parseTableText(const std::string& text, UidNameLookup lookupName) {
    ParsedTable parsed;
    // The good lines of each uid, by their place in parsed.lines.
    std::map<uint32_t, std::vector<size_t>> linesOfUid;
    std::string_view rest(text);
    // Editors on some systems begin a UTF-8 file with a byte-order mark.
    if (rest.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        rest.remove_prefix(kByteOrderMark.size());
    }
    size_t lineNumber = 0;
    while (!rest.empty()) {
        ++lineNumber;
        const size_t newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        line = line.substr(0, line.find('#'));
        const std::vector<std::string_view> fields = splitFields(line);
        if (fields.empty()) continue;
        std::string reason;
        TableLine entry{lineNumber, 0, "", {}, {}};
        if (fields.size() != 3) {
            reason = "expected '<uid> <digest> <package>[,<package>...]', found " +
                     std::to_string(fields.size()) + " field(s)";
        } else if (parseUid(fields[0], lookupName, &entry.uid, &reason) &&
                   parseDigest(fields[1], &entry.certificate, &reason) &&
                   parsePackages(fields[2], &entry.packageNames, &reason)) {
            if (!isDecimal(fields[0])) entry.uidName = std::string(fields[0]);
            std::vector<size_t>& places = linesOfUid[entry.uid];
            std::vector<const TableLine*> earlier;
            for (size_t place : places) earlier.push_back(&parsed.lines[place]);
            reason = earlier.empty() ? "" : repeatFault(entry, earlier);
            if (reason.empty()) {
                places.push_back(parsed.lines.size());
                parsed.lines.push_back(std::move(entry));
                continue;
            }
        }
        parsed.faults.push_back({lineNumber, reason});
    }
    return parsed;
}

}  // namespace morrowgate
