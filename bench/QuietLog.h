#pragma once

namespace bench {

// Makes every log line loggable, as debug lines are on a device, and hands them to a logger
// that keeps nothing: each line is formatted, as it would be there, and written nowhere.
void formatLogLinesAndDropThem();

}  // namespace bench
