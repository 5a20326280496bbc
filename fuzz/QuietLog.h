// The binder stand-in logs every malformed parcel it meets; during fuzzing that is most of them.
#pragma once

#include <android/log.h>

namespace morrowgate::fuzz {

inline void dropLogLine(const struct __android_logger_data*, const char*) {}

inline void silenceLog() {
    __android_log_set_logger(&dropLogLine);
}

}  // namespace morrowgate::fuzz
