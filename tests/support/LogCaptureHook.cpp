// The log capture's hook into this host's liblog, whose logger gets the record and the text apart.
#include <android/log.h>

#include "LogCapture.h"

namespace morrowgate::testing {
namespace {

void recordLine(const struct __android_logger_data* data, const char* message) {
    LogCapture* capture = LogCapture::active();
    if (capture == nullptr) {
        __android_log_stderr_logger(data, message);
        return;
    }
    capture->append(data->priority, data->tag, message);
}

}  // namespace

void installLogHook() {
    __android_log_set_logger(recordLine);
}

void removeLogHook() {
    __android_log_set_logger(__android_log_stderr_logger);
}

}  // namespace morrowgate::testing
