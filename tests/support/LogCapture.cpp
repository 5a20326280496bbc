/*
 * Keeps a single process-wide pointer to the recording capture and fills that capture from the
 * liblog hook. Construction claims the pointer, opens every priority and then installs the hook;
 * destruction undoes these steps in reverse. A logged line enters through append(), which stores
 * it under the lock, wakes the waiting methods and may run one pending action. Readers work on
 * copies or under the same lock, so they can run while other threads log.
 */
#include "LogCapture.h"

#include <android/log.h>

#include <atomic>
#include <ostream>
#include <utility>

namespace morrowgate::testing {
namespace {
std::atomic<LogCapture*> gActive{nullptr};

// Indexes by liblog priority, so 3 gives 'D' and 6 gives 'E'; the bound of 9 keeps the string's
// terminating zero out of reach.
char priorityLetter(int priority) {
    static const char kLetters[] = "??VDIWEFS";
    return priority >= 0 && priority < 9 ? kLetters[priority] : '?';
}
}  // namespace

LogCapture::LogCapture() {
    LogCapture* expected = nullptr;
    if (!gActive.compare_exchange_strong(expected, this)) {
        __android_log_call_aborter("LogCapture: another capture is active");
    }
    // The host liblog drops debug lines by default; the system logs its progress at debug.
    mPreviousMinimum = __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    installLogHook();
}

LogCapture::~LogCapture() {
    removeLogHook();
    __android_log_set_minimum_priority(mPreviousMinimum);
    gActive.store(nullptr);
}

LogCapture* LogCapture::active() {
    return gActive.load();
}

void LogCapture::append(int priority, const char* tag, const char* text) {
    std::function<void()> action;
    {
        std::lock_guard<std::mutex> guard(mLock);
        mLines.push_back({priority, tag ? tag : "", text ? text : ""});
        if (mAction && mLines.back().text.compare(0, mActionPrefix.size(), mActionPrefix) == 0) {
            // Swapping empties mAction, so a later line with the same prefix doesn't run it again.
            action.swap(mAction);
        }
    }
    mLogged.notify_all();
    // Runs with the lock released, so the action can call lines() or runAtLine() without
    // deadlocking on mLock.
    if (action) action();
}

void LogCapture::runAtLine(const std::string& prefix, std::function<void()> action) {
    std::lock_guard<std::mutex> guard(mLock);
    mActionPrefix = prefix;
    mAction = std::move(action);
}

bool LogCapture::waitForText(const std::string& text, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> guard(mLock);
    // The predicate is tested before waiting, so a line logged earlier returns true at once.
    return mLogged.wait_for(guard, timeout, [&] {
        for (const LogLine& line : mLines) {
            if (line.text == text) return true;
        }
        return false;
    });
}

std::vector<LogLine> LogCapture::lines() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mLines;
}

std::vector<LogLine> LogCapture::linesWithTag(const std::string& tag) const {
    std::vector<LogLine> out;
    for (const LogLine& line : lines()) {
        if (line.tag == tag) out.push_back(line);
    }
    return out;
}

namespace {
size_t countPrefixIn(const std::vector<LogLine>& lines, const std::string& prefix) {
    size_t count = 0;
    // A text shorter than the prefix compares unequal, and an empty prefix counts every line.
    for (const LogLine& line : lines) count += line.text.compare(0, prefix.size(), prefix) == 0;
    return count;
}
}  // namespace

size_t LogCapture::countWithPrefix(const std::string& prefix) const {
    std::lock_guard<std::mutex> guard(mLock);
    return countPrefixIn(mLines, prefix);
}

bool LogCapture::waitForPrefixCount(const std::string& prefix, size_t count,
                                    std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> guard(mLock);
    return mLogged.wait_for(guard, timeout, [&] { return countPrefixIn(mLines, prefix) >= count; });
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> guard(mLock);
    mLines.clear();
}

std::string toString(const LogLine& line) {
    return std::string(1, priorityLetter(line.priority)) + "/" + line.tag + ": \"" + line.text +
           "\"";
}

std::ostream& operator<<(std::ostream& os, const LogLine& line) {
    return os << toString(line);
}

}  // namespace morrowgate::testing
