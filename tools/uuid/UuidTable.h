// --table: the UUIDs of a whole table of apps, checked line by line as the listener would
// answer each uid, and printed only when every line is good.
#pragma once

#include <string>
#include <vector>

#include "UuidToolOutput.h"
#include "morrowgate/TeeClientRecords.h"

namespace morrowgate::tools {

struct TableRun {
    std::vector<DerivedEntry> entries;     // every good line's, in file order
    std::vector<std::string> diagnostics;  // "FILE:LINE: reason" and "FILE:LINE: warning: ..."
    size_t badLines = 0;                   // when not 0, nothing of |entries| may be printed
};

// What a line means: the uid the secure world would ask about, and what the client-app-info
// service answers for it. A system uid's line gives the UUID of its decimal digits (the listener
// never asks the service about it, so its packages and digest are not used, with a warning if
// given); an application uid's gives the UUID of its packages and digest. A line the listener
// would refuse is bad: a uid of 20000 or above, a digest that is not 20 bytes, package names
// that total 0 or more than 255 bytes. Package names that are not in Android's form, empty ones
// among them, are warned about. A uid may be given by its name (SystemUidNames.h). |label|
// names the table in the diagnostics.
TableRun runTable(const std::string& label, const std::string& text, const TEEC_UUID& nameSpace);

}  // namespace morrowgate::tools
