#include "AppInfoTable.h"

#include <stdint.h>

#include <map>
#include <utility>

#include "morrowgate/ReadInput.h"
#include "morrowgate/TableText.h"

namespace morrowgate::sample {

bool parseAppInfoTable(const std::string& text, AppInfoTable* table, std::string* error) {
    const ParsedTable parsed = parseTableText(text);
    // The first bad line in the file: one the format refuses, or, since the service answers one
    // certificate for each uid, a uid's second line, which the format allows for an app's others.
    TableFault first{SIZE_MAX, ""};
    if (!parsed.faults.empty()) first = parsed.faults.front();
    std::map<int32_t, size_t> firstLine;
    for (const TableLine& line : parsed.lines) {
        const int32_t uid = static_cast<int32_t>(line.uid);
        const auto [known, added] = firstLine.emplace(uid, line.line);
        if (!added && line.line < first.line) {
            first = {line.line, "uid " + std::to_string(uid) + " was given on line " +
                                        std::to_string(known->second) +
                                        " already, and this service answers one certificate "
                                        "digest for each uid"};
            break;
        }
    }
    if (first.line != SIZE_MAX) {
        *error = "line " + std::to_string(first.line) + ": " + first.reason;
        return false;
    }
    AppInfoTable converted;
    for (const TableLine& line : parsed.lines) {
        AppInfoEntry& entry = converted[static_cast<int32_t>(line.uid)];
        // Well-formed UTF-8, as the text format requires, converts whole.
        for (const std::string& name : line.packageNames) {
            entry.packageNames.emplace_back(name.data(), name.size());
        }
        entry.certificate = line.certificate;
    }
    *table = std::move(converted);
    return true;
}

bool loadAppInfoTable(const std::string& path, AppInfoTable* table, std::string* error) {
    std::string text;
    std::string reason;
    if (!readInput(path, kMaxTableFileSize, &text, &reason)) {
        *error = inputName(path) + ": " + reason;
        return false;
    }
    if (!parseAppInfoTable(text, table, error)) {
        // "line 3: reason" becomes "path:3: reason", the form editors jump to.
        *error = inputName(path) + ":" + error->substr(std::string("line ").size());
        return false;
    }
    return true;
}

}  // namespace morrowgate::sample
