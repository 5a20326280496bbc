// The daemon executable run as init runs it: started, watched through its output, signalled.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace morrowgate::testing {

class DaemonProcess {
public:
    // Starts |program| with |arguments|, stdin closed; in a cross build through the emulator
    // ctest uses (MORROWGATE_TEST_LAUNCHER).
    DaemonProcess(const std::string& program, const std::vector<std::string>& arguments);
    // Kills and reaps a process still running.
    ~DaemonProcess();
    DaemonProcess(const DaemonProcess&) = delete;
    DaemonProcess& operator=(const DaemonProcess&) = delete;

    bool started() const { return mPid > 0; }
    // Reads until a line of standard error contains |text|; false at its end or after |timeout|.
    bool waitForError(const std::string& text, std::chrono::milliseconds timeout);
    bool signal(int signalNumber);
    // Reads to the end of both outputs and reaps the process: its exit status, or -1 if it ended
    // on a signal or had not ended after |timeout|, when it is killed.
    int wait(std::chrono::milliseconds timeout);

    const std::string& out() const { return mOut; }
    const std::string& err() const { return mErr; }

private:
    // Reads what is there within |timeout|; false once both outputs have ended.
    bool readSome(std::chrono::milliseconds timeout);
    void reap(int* status);

    pid_t mPid = -1;
    int mOutFd = -1;
    int mErrFd = -1;
    std::string mOut;
    std::string mErr;
};

}  // namespace morrowgate::testing
