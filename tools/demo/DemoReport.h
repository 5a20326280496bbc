// The demo's table: one row per request, as the secure world saw the answer.
#pragma once

#include <string>
#include <vector>

#include "DemoCheck.h"
#include "DemoPlan.h"

namespace morrowgate::demo {

struct DemoRow {
    DemoRequest request;
    Expectation expected;
    bool sent;  // false when the run ended before this request
    ravlink_host::Reply reply;
    Verdict verdict;
};

// Columns uid, kind, status, uuid and name hashed; a row that is not as expected is followed by
// a line saying why.
std::string formatTable(const std::vector<DemoRow>& rows);

// "All N requests were answered as expected." ("The 1 request was ..."), or how many were not.
std::string formatSummary(const std::vector<DemoRow>& rows);

}  // namespace morrowgate::demo
