/*
 * Drops log lines through liblog's process-wide minimum priority and logger, so the change reaches
 * all threads.
 */
#include "QuietLog.h"

#include <android/log.h>

namespace bench {
namespace {
void dropLine(const struct __android_logger_data*, const char*) {}
}  // namespace

void formatLogLinesAndDropThem() {
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    __android_log_set_logger(dropLine);
}

}  // namespace bench
