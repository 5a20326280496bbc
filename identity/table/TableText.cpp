#include "morrowgate/TableText.h"

#include <map>
#include <string_view>

#include "morrowgate/HexDigit.h"
#include "morrowgate/Utf8.h"

namespace morrowgate {
namespace {

// Counting '\r' as a blank keeps the CR of a CR LF ending off the last field.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The views returned point into |line|'s characters and live no longer than they do.
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && isBlank(line[pos])) ++pos;
        size_t end = pos;
        while (end < line.size() && !isBlank(line[end])) ++end;
        // With trailing blanks the last round ends with end == pos; without this test "a " would
        // give a second, empty field.
        if (end > pos) fields.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    return fields;
}

bool parseUid(std::string_view text, uint32_t* uid) {
    if (text.empty() || text.size() > 10) return false;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value > INT32_MAX) return false;
    *uid = static_cast<uint32_t>(value);
    return true;
}

bool parseDigest(std::string_view text, std::vector<uint8_t>* digest, std::string* reason) {
    digest->clear();
    if (text == "-") return true;
    if (text.size() % 2 != 0) {
        *reason = "digest '" + std::string(text) + "' has an odd number of hex digits";
        return false;
    }
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = hexDigitValue(static_cast<unsigned char>(text[i]));
        const int low = hexDigitValue(static_cast<unsigned char>(text[i + 1]));
        if (high < 0 || low < 0) {
            *reason = "digest '" + std::string(text) + "' is not hexadecimal";
            return false;
        }
        digest->push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return true;
}

bool parsePackages(std::string_view text, std::vector<std::string>* names, std::string* reason) {
    names->clear();
    if (text == "-") return true;
    size_t pos = 0;
    while (true) {
        const size_t comma = text.find(',', pos);
        const std::string name(text.substr(
                pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
        if (name.empty()) {
            *reason = "empty package name in '" + std::string(text) + "'";
            return false;
        }
        // The service answers UTF-16: only well-formed UTF-8 comes back from it unchanged.
        if (!isWellFormedUtf8(name)) {
            *reason = "package name '" + name + "' is not UTF-8";
            return false;
        }
        names->push_back(name);
        if (comma == std::string_view::npos) return true;
        pos = comma + 1;
    }
}

}  // namespace

ParsedTable parseTableText(const std::string& text) {
    ParsedTable parsed;
    std::map<uint32_t, size_t> firstLine;
    std::string_view rest(text);
    size_t lineNumber = 0;
    while (!rest.empty()) {
        ++lineNumber;
        const size_t newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);

        line = line.substr(0, line.find('#'));
        const std::vector<std::string_view> fields = splitFields(line);
        if (fields.empty()) continue;
        std::string reason;
        TableLine entry{lineNumber, 0, {}, {}};
        if (fields.size() != 3) {
            reason = "expected '<uid> <digest> <package>[,<package>...]', found " +
                     std::to_string(fields.size()) + " field(s)";
        } else if (!parseUid(fields[0], &entry.uid)) {
            reason = "uid '" + std::string(fields[0]) + "' is not a number from 0 to 2147483647";
        } else if (firstLine.count(entry.uid) != 0) {
            reason = "uid " + std::to_string(entry.uid) + " already given on line " +
                     std::to_string(firstLine[entry.uid]);
        } else if (parseDigest(fields[1], &entry.certificate, &reason) &&
                   parsePackages(fields[2], &entry.packageNames, &reason)) {
            firstLine[entry.uid] = lineNumber;
            parsed.lines.push_back(std::move(entry));
            continue;
        }
        parsed.faults.push_back({lineNumber, reason});
    }
    return parsed;
}

}  // namespace morrowgate
