/*
 * Swaps liblog's process-wide logger for an empty function and back; lowering the minimum priority
 * first lets verbose and debug lines reach it too.
 */
#include "QuietLog.h"

#include <android/log.h>

namespace morrowgate::testing {
namespace {
void dropLine(const struct __android_logger_data*, const char*) {}
}  // namespace

void dropLogLines(DebugLines debugLines) {
    if (debugLines == DebugLines::Formatted) {
        __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    }
    __android_log_set_logger(dropLine);
}

void restoreLogLines() {
    __android_log_set_logger(__android_log_stderr_logger);
}

}  // namespace morrowgate::testing
