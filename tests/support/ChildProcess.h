// A program of the tests' own, run as a child with its standard streams in pipes: fed, read while
// it runs, signalled, waited for. What the tools' and the daemon's tests run programs with.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace morrowgate::testing {

struct RunOptions {
    std::string input;  // the program's standard input, which then ends (empty: at once)
    // Where standard output goes instead of being kept: a file such as /dev/full, or, with
    // |closedOutput|, a pipe whose reading end is closed before the program starts.
    std::string outputPath;
    bool closedOutput = false;
};

struct RunResult {
    int exitStatus;  // -1 when the program did not exit normally (a signal, or it never started)
    std::string out;
    std::string err;
};

class ChildProcess {
public:
    // Starts |program| (a path, or a name looked up in PATH) with |arguments| (argv[1...]),
    // SIGPIPE at its default whatever this process does with it. |throughLauncher|: in a cross
    // build, through the emulator ctest uses (MORROWGATE_TEST_LAUNCHER).
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const RunOptions& options = {}, bool throughLauncher = true);
    // Kills and reaps a child still running.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return mPid > 0; }
    // Reads until standard error contains |text|; false at its end or after |timeout|.
    bool waitForError(const std::string& text, std::chrono::milliseconds timeout);
    bool signal(int signalNumber);
    // Feeds the rest of the input, reads both outputs to their end and reaps the child: its exit
    // status, or -1 if it ended on a signal or had not ended after |timeout| (it is then killed).
    int wait(std::chrono::milliseconds timeout = std::chrono::hours(1));

    const std::string& out() const { return mOut; }
    const std::string& err() const { return mErr; }

private:
    // Serves the pipes for at most |timeout|; false once all of them are closed.
    bool exchange(std::chrono::milliseconds timeout);
    void reap(int* status);

    pid_t mPid = -1;
    int mInFd = -1;
    int mOutFd = -1;
    int mErrFd = -1;
    std::string mInput;
    size_t mWritten = 0;
    std::string mOut;
    std::string mErr;
};

// Runs |program| to its end and keeps what it printed.
RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const RunOptions& options = {});

// Runs a program of this build: in a cross build through the emulator that ctest uses too.
RunResult runBuiltProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const RunOptions& options = {});

}  // namespace morrowgate::testing
