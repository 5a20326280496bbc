/*
 * Turns the rows of a finished run into text: a table with aligned columns and a one-sentence
 * summary. formatTable makes each row's cells with cellsOf, measures them, and only then writes
 * through appendRow, because a column's width depends on all its cells. Both public functions read
 * the verdicts already stored in the rows and check no reply themselves.
 */
#include "DemoReport.h"

#include <algorithm>
#include <array>

#include "IdentityName.h"
#include "Wording.h"

namespace morrowgate::demo {
namespace {

constexpr size_t kColumns = 5;
using Cells = std::array<std::string, kColumns>;

Cells cellsOf(const DemoRow& row) {
    Cells cells;
    cells[0] = std::to_string(row.request.uid);
    cells[1] = kindName(row.expected.kind);
    // An empty name with a reason means that nothing was hashed, so the column explains why
    // instead of showing an empty quoted name.
    cells[4] = row.expected.name.empty() && !row.expected.reason.empty()
                       ? "none: " + row.expected.reason
                       : tools::quoted(row.expected.name);
    uint32_t status;
    TEEC_UUID uuid;
    if (!row.sent) {
        cells[2] = "not sent";
        cells[3] = "-";
    } else if (row.reply.outcome != ravlink_host::Outcome::Answered) {
        // Plain silence reads "no response"; another outcome is named in brackets, so that the two
        // can be told apart.
        cells[2] = row.reply.outcome == ravlink_host::Outcome::Unanswered
                           ? "no response"
                           : std::string("no response (") +
                                     ravlink_host::toString(row.reply.outcome) + ")";
        cells[3] = "-";
    } else if (decodeResponse(row.reply.response, &status, &uuid)) {
        cells[2] = statusText(status);
        cells[3] = tools::uuidText(uuid);
    } else {
        cells[2] = "malformed response";
        cells[3] = "-";
    }
    return cells;
}

void appendRow(const Cells& cells, const std::array<size_t, kColumns>& widths, std::string* out) {
    std::string line;
    for (size_t i = 0; i < kColumns; ++i) {
        line += cells[i];
        // Pads to the column width plus a gap of two; the last column gets no trailing blanks.
        // Each width must be at least the cell's size, or the unsigned subtraction wraps.
        if (i + 1 < kColumns) line += std::string(widths[i] - cells[i].size() + 2, ' ');
    }
    *out += line + "\n";
}

}  // namespace

std::string formatTable(const std::vector<DemoRow>& rows) {
    const Cells header = {"uid", "kind", "status", "uuid", "name hashed"};
    std::vector<Cells> body;
    std::array<size_t, kColumns> widths{};
    for (size_t i = 0; i < kColumns; ++i) widths[i] = header[i].size();
    for (const DemoRow& row : rows) {
        body.push_back(cellsOf(row));
        for (size_t i = 0; i < kColumns; ++i) {
            widths[i] = std::max(widths[i], body.back()[i].size());
        }
    }
    std::string out;
    appendRow(header, widths, &out);
    for (size_t r = 0; r < rows.size(); ++r) {
        appendRow(body[r], widths, &out);
        // The caret lands under the second column, past the uid and its gap. A row never sent has
        // no verdict worth printing; its status cell already says "not sent".
        if (rows[r].sent && !rows[r].verdict.asExpected) {
            out += std::string(widths[0] + 2, ' ') + "^ UNEXPECTED: " + rows[r].verdict.problem +
                   "\n";
        }
    }
    return out;
}

std::string formatSummary(const std::vector<DemoRow>& rows) {
    size_t failed = 0;
    for (const DemoRow& row : rows) {
        // Unsent rows count as failures too, so a run that ended early can't be summed up as a
        // success.
        if (!row.sent || !row.verdict.asExpected) ++failed;
    }
    if (failed == 0) {
        return rows.size() == 1 ? "The 1 request was answered as expected.\n"
                                : "All " + tools::counted(rows.size(), "request") +
                                          " were answered as expected.\n";
    }
    // The verb follows the number of failures, not of requests: one failure in eight takes "was".
    return std::to_string(failed) + " of " + tools::counted(rows.size(), "request") +
           (failed == 1 ? " was" : " were") + " NOT answered as expected.\n";
}

}  // namespace morrowgate::demo
