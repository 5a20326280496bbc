/*
 * Turns table text into the uid-keyed map the sample service answers from: parseTableText splits
 * and checks the text, then its lines are converted to entries with UTF-16 names. Loading from a
 * path adds only the reading and the input's name in front of errors.
 */
#include "AppInfoTable.h"

#include <utility>

#include "morrowgate/ReadInput.h"
#include "morrowgate/TableText.h"

namespace morrowgate::sample {

bool parseAppInfoTable(const std::string& text, AppInfoTable* table, std::string* error) {
    const ParsedTable parsed = parseTableText(text);
    // loadAppInfoTable cuts the leading "line " off this message by its length, so the two must
    // change together.
    if (!parsed.faults.empty()) {
        *error = "line " + std::to_string(parsed.faults.front().line) + ": " +
                 parsed.faults.front().reason;
        return false;
    }
    // Starts empty, so a successful parse replaces the old contents of *table instead of merging
    // with them.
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
