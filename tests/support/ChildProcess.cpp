#include "ChildProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace morrowgate::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The emulator's command line, its words separated by '|'; empty in a native build.
std::vector<std::string> launcherWords() {
    const std::string launcher = MORROWGATE_TEST_LAUNCHER;
    std::vector<std::string> words;
    if (launcher.empty()) return words;
    size_t begin = 0;
    // For "emu|-L|root" the bars at 3 and 6 yield "emu" and "-L", and the text from 7 on, which no
    // bar ends, is added after the loop.
    for (size_t bar = launcher.find('|'); bar != std::string::npos;
         bar = launcher.find('|', begin)) {
        words.push_back(launcher.substr(begin, bar - begin));
        begin = bar + 1;
    }
    words.push_back(launcher.substr(begin));
    return words;
}

// Rounds down to whole milliseconds and never goes below 0, because poll() would take a negative
// timeout as "wait forever".
int remainingMs(Clock::time_point deadline) {
    const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

void closeFd(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const RunOptions& options, bool throughLauncher)
    : mInput(options.input) {
    // Feeding a program that exits early must not end this process.
    ::signal(SIGPIPE, SIG_IGN);
    int inPipe[2] = {-1, -1};
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0 ||
        pipe2(errPipe, O_CLOEXEC) != 0) {
        for (int* fd :
             {&inPipe[0], &inPipe[1], &outPipe[0], &outPipe[1], &errPipe[0], &errPipe[1]}) {
            closeFd(fd);
        }
        mErr = "cannot make pipes for " + program;
        return;
    }
    std::vector<std::string> words;
    if (throughLauncher) words = launcherWords();
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    if (!options.outputPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, options.outputPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    } else {
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    }
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    if (options.closedOutput) closeFd(&outPipe[0]);

    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ) == 0) {
        mPid = pid;
    } else {
        mErr = "cannot start " + program;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    closeFd(&inPipe[0]);
    closeFd(&outPipe[1]);
    closeFd(&errPipe[1]);
    mInFd = inPipe[1];
    mOutFd = options.outputPath.empty() ? outPipe[0] : -1;
    if (mOutFd != outPipe[0]) closeFd(&outPipe[0]);
    mErrFd = errPipe[0];
    if (mPid <= 0) {
        closeFd(&mInFd);
        closeFd(&mOutFd);
        closeFd(&mErrFd);
        return;
    }
    // Never blocked in a write while the program waits for its output to be read.
    fcntl(mInFd, F_SETFL, fcntl(mInFd, F_GETFL) | O_NONBLOCK);
    if (mInput.empty()) closeFd(&mInFd);
}

ChildProcess::~ChildProcess() {
    if (mPid > 0) {
        kill(mPid, SIGKILL);
        int status;
        reap(&status);
    }
    closeFd(&mInFd);
    closeFd(&mOutFd);
    closeFd(&mErrFd);
}

bool ChildProcess::exchange(std::chrono::milliseconds timeout) {
    struct pollfd fds[3] = {{mInFd, POLLOUT, 0}, {mOutFd, POLLIN, 0}, {mErrFd, POLLIN, 0}};
    if (mInFd < 0 && mOutFd < 0 && mErrFd < 0) return false;
    const int ready = poll(fds, 3, static_cast<int>(timeout.count()));
    // A timeout or an interrupted poll() returns true, meaning "still open", so it is for the
    // callers to check their deadline.
    if (ready <= 0) return ready == 0 || errno == EINTR;
    // Any event counts, not just POLLOUT: if the child has closed its input, poll() reports an
    // error and the write() then fails and closes this end.
    if (mInFd >= 0 && fds[0].revents != 0) {
        const ssize_t put = write(mInFd, mInput.data() + mWritten, mInput.size() - mWritten);
        if (put > 0) mWritten += static_cast<size_t>(put);
        // A program may exit without reading all of it: EPIPE, since SIGPIPE is ignored.
        if ((put < 0 && errno != EINTR && errno != EAGAIN) || mWritten == mInput.size()) {
            closeFd(&mInFd);
        }
    }
    int* fdOf[3] = {nullptr, &mOutFd, &mErrFd};
    std::string* sinks[3] = {nullptr, &mOut, &mErr};
    for (int i = 1; i < 3; ++i) {
        if (*fdOf[i] < 0 || fds[i].revents == 0) continue;
        char buffer[4096];
        // One read per call is enough, since poll() reports what remains next time. A hang-up is
        // read as well, so the last bytes are kept before a read of 0 closes the descriptor.
        const ssize_t got = read(*fdOf[i], buffer, sizeof(buffer));
        if (got > 0) {
            sinks[i]->append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            closeFd(fdOf[i]);
        }
    }
    return mInFd >= 0 || mOutFd >= 0 || mErrFd >= 0;
}

bool ChildProcess::waitForError(const std::string& text, std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    while (mErr.find(text) == std::string::npos) {
        const int left = remainingMs(deadline);
        if (left == 0 || !exchange(std::chrono::milliseconds(left))) {
            return mErr.find(text) != std::string::npos;
        }
    }
    return true;
}

bool ChildProcess::signal(int signalNumber) {
    // The check on mPid matters: kill() with -1 would signal every process this one may signal.
    return mPid > 0 && kill(mPid, signalNumber) == 0;
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (mPid <= 0) return -1;
    const Clock::time_point deadline = Clock::now() + timeout;
    while (remainingMs(deadline) > 0 &&
           exchange(std::chrono::milliseconds(remainingMs(deadline)))) {
    }
    // A stream still open here means that the deadline passed or poll() failed; either way the
    // child is killed and the result is -1, whatever its status.
    const bool timedOut = mInFd >= 0 || mOutFd >= 0 || mErrFd >= 0;
    if (timedOut) {
        kill(mPid, SIGKILL);
    }
    int status = 0;
    reap(&status);
    return !timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ChildProcess::reap(int* status) {
    while (waitpid(mPid, status, 0) < 0 && errno == EINTR) {
    }
    // Once reaped, the pid may be given to another process, so forgetting it keeps signal() and
    // the destructor from hitting a stranger.
    mPid = -1;
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const RunOptions& options) {
    ChildProcess child(program, arguments, options, false);
    // wait() has to come before out() and err(), because it is what collects them. If the start
    // failed, the status is -1 and err() holds the constructor's message.
    const int status = child.wait();
    return {status, child.out(), child.err()};
}

RunResult runBuiltProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const RunOptions& options) {
    ChildProcess child(program, arguments, options, true);
    const int status = child.wait();
    return {status, child.out(), child.err()};
}

}  // namespace morrowgate::testing
