// Records what the code under test logs through liblog, so tests can assert exact lines.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>
#include <vector>

namespace morrowgate::testing {

struct LogLine {
    int priority;
    std::string tag;
    std::string text;

    bool operator==(const LogLine& other) const {
        return priority == other.priority && tag == other.tag && text == other.text;
    }
};

// While a LogCapture lives, every line logged in the process, of any priority, is recorded in
// order (and not printed). One capture at a time.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> lines() const;
    // Lines carrying |tag|, in order.
    std::vector<LogLine> linesWithTag(const std::string& tag) const;
    void clear();
    // Waits until a line with |text| has been logged; false if |timeout| passed first.
    bool waitForText(const std::string& text, std::chrono::milliseconds timeout) const;
    // Lines so far whose text starts with |prefix|, and a wait until there are |count| of them.
    size_t countWithPrefix(const std::string& prefix) const;
    bool waitForPrefixCount(const std::string& prefix, size_t count,
                            std::chrono::milliseconds timeout) const;

    // Sync point inside the code under test: the next line whose text starts with |prefix| runs
    // |action| on the thread that logs it, right after the line is recorded, so that a test acts
    // at that very step of the code. One at a time; |action| must not log.
    void runAtLine(const std::string& prefix, std::function<void()> action);

    // The capture that is recording now, or null; the liblog hook hands it every line.
    static LogCapture* active();
    void append(int priority, const char* tag, const char* text);

private:
    mutable std::mutex mLock;
    mutable std::condition_variable mLogged;
    std::vector<LogLine> mLines;
    std::string mActionPrefix;
    std::function<void()> mAction;
    int mPreviousMinimum;
};

// The hook into liblog, one per liblog generation: LogCaptureHook.cpp on this host, where a
// logger gets the record and the text apart. Route every line to LogCapture::active(), or give
// liblog back its default logger.
void installLogHook();
void removeLogHook();

// Readable form for failure messages: "D/Tag: text".
std::string toString(const LogLine& line);
std::ostream& operator<<(std::ostream& os, const LogLine& line);

}  // namespace morrowgate::testing
