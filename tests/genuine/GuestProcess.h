// A process of the guest suite's device: started as init would start it, with its output read
// line by line, so that a test waits for a line (a sync point) or for the exit, each with a
// deadline, and never by sleeping.
//
// Threading: the members may be called from any thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace morrowgate::testing::guest {

struct Launch {
    std::string name;  // for the log: "servicemanager", "hal", ...
    std::vector<std::string> argv;
    uid_t uid = 0;
    std::vector<gid_t> groups;  // the first is the primary group; none: the uid's number
    std::vector<std::string> environment;
};

class GuestProcess {
public:
    // Forks and execs; null with *error when the process could not be made.
    static std::unique_ptr<GuestProcess> start(const Launch& launch, std::string* error);
    // Kills a process still running and reaps it.
    ~GuestProcess();
    GuestProcess(const GuestProcess&) = delete;
    GuestProcess& operator=(const GuestProcess&) = delete;

    pid_t pid() const { return mPid; }
    const std::string& name() const { return mName; }

    // True once |count| lines containing |text| have been written since the start; false when
    // |timeout| passed first or the process ended without them.
    bool waitForLine(const std::string& text, std::chrono::milliseconds timeout, size_t count = 1);
    size_t countLines(const std::string& text) const;
    // Everything the process wrote so far.
    std::string output() const;

    void signal(int signalNumber) const;
    // Its exit status (128 + N for a death by signal N), or nothing when |timeout| passed first.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);

private:
    GuestProcess(std::string name, pid_t pid, int pidFd, int output);
    void readOutput(int output);
    size_t countLocked(const std::string& text) const;

    const std::string mName;
    const pid_t mPid;
    const int mPidFd;
    mutable std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<std::string> mLines;
    std::string mPartial;
    bool mOutputEnded = false;
    std::optional<int> mStatus;
    std::thread mReader;
};

}  // namespace morrowgate::testing::guest
