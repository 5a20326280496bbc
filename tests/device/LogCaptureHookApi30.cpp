// The log capture's hook into a device's liblog (API level 30), whose logger gets one
// __android_log_message record. Used by the device test build (Android.bp) in place of
// tests/support/LogCaptureHook.cpp.
#include <android/log.h>

#include "LogCapture.h"

namespace morrowgate::testing {
namespace {

void recordLine(const struct __android_log_message* message) {
    LogCapture* capture = LogCapture::active();
    if (capture == nullptr) {
        __android_log_logd_logger(message);
        return;
    }
    capture->append(message->priority, message->tag, message->message);
}

}  // namespace

void installLogHook() {
    __android_log_set_logger(recordLine);
}

void removeLogHook() {
    __android_log_set_logger(__android_log_logd_logger);
}

}  // namespace morrowgate::testing
