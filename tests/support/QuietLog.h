// A liblog logger that keeps nothing, for fuzzers and benchmarks: the code they drive logs far
// more lines than anyone could read, and its output must not cost a terminal's time.
#pragma once

namespace morrowgate::testing {

enum class DebugLines {
    // The minimum priority stays as it is; on this host liblog skips debug lines unformatted.
    AsSet,
    // Every priority becomes loggable, as debug lines are on a device, so that each line is
    // formatted and costs what it costs there.
    Formatted,
};

// From now on every line logged in the process goes to a logger that drops it.
void dropLogLines(DebugLines debugLines);

// Gives liblog back its default logger; the minimum priority stays as it is.
void restoreLogLines();

}  // namespace morrowgate::testing
