#include "LogcatPrinter.h"

#include <stdio.h>
#include <string.h>

#include <android/log.h>

namespace morrowgate::demo {
namespace {

char priorityLetter(int priority) {
    static const char kLetters[] = "??VDIWEFS";
    return priority >= 0 && priority < 9 ? kLetters[priority] : '?';
}

void printLine(const struct __android_logger_data* data, const char* message) {
    const char* text = message != nullptr ? message : "";
    size_t length = strlen(text);
    // Some of the library's lines end in a newline of their own; logcat shows none.
    while (length > 0 && text[length - 1] == '\n') --length;
    // One call per line: stdio's lock keeps lines of different threads whole.
    fprintf(stdout, "%c %s: %.*s\n", priorityLetter(data->priority),
            data->tag != nullptr ? data->tag : "", static_cast<int>(length), text);
    fflush(stdout);
}

void dropLine(const struct __android_logger_data*, const char*) {}

}  // namespace

void showLibraryLog(bool verbose) {
    if (verbose) {
        // The host's liblog drops debug lines unless asked, and the library logs progress there.
        __android_log_set_minimum_priority(ANDROID_LOG_DEBUG);
        __android_log_set_logger(&printLine);
    } else {
        __android_log_set_logger(&dropLine);
    }
}

}  // namespace morrowgate::demo
