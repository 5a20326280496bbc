/*
 * Spawns a program with its standard output and error on pipes, collects both in strings and lets
 * the caller wait for a text, send a signal and fetch the exit status. Both waits loop over
 * readSome() until a steady-clock deadline; it sets a descriptor to -1 once that pipe has ended.
 * mPid is positive only from a successful spawn until the reap, so no signal goes to a pid that
 * has been given back.
 */
#include "DaemonProcess.h"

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
    for (size_t bar = launcher.find('|'); bar != std::string::npos;
         bar = launcher.find('|', begin)) {
        words.push_back(launcher.substr(begin, bar - begin));
        begin = bar + 1;
    }
    // The last word has no bar after it: for "a|b|c" the loop adds "a" and "b", and this adds "c".
    words.push_back(launcher.substr(begin));
    return words;
}

// Never negative, since poll() would take that as no time limit; less than a millisecond left
// counts as 0.
int remainingMs(Clock::time_point deadline) {
    const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

DaemonProcess::DaemonProcess(const std::string& program,
                             const std::vector<std::string>& arguments) {
    int outPipe[2];
    int errPipe[2];
    // Close-on-exec keeps the child from inheriting the pipe ends themselves; the copies dup2
    // makes on 1 and 2 stay open.
    if (pipe2(outPipe, O_CLOEXEC) != 0) return;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return;
    }
    std::vector<std::string> words = launcherWords();
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        mPid = pid;
    }
    posix_spawn_file_actions_destroy(&actions);
    // With a write end still open here, the pipes would never reach their end and wait() would run
    // into its timeout.
    close(outPipe[1]);
    close(errPipe[1]);
    mOutFd = outPipe[0];
    mErrFd = errPipe[0];
}

DaemonProcess::~DaemonProcess() {
    if (mPid > 0) {
        kill(mPid, SIGKILL);
        int status;
        reap(&status);
    }
    if (mOutFd >= 0) close(mOutFd);
    if (mErrFd >= 0) close(mErrFd);
}

bool DaemonProcess::readSome(std::chrono::milliseconds timeout) {
    // poll() skips negative descriptors, so a pipe that has ended can keep its place.
    struct pollfd fds[2] = {{mOutFd, POLLIN, 0}, {mErrFd, POLLIN, 0}};
    if (mOutFd < 0 && mErrFd < 0) return false;
    const int ready = poll(fds, 2, static_cast<int>(timeout.count()));
    // A timeout or an interrupted call is not the end of the output: true sends the caller back to
    // check its deadline.
    if (ready <= 0) return ready == 0 || errno == EINTR;
    int* fdOf[2] = {&mOutFd, &mErrFd};
    std::string* sinks[2] = {&mOut, &mErr};
    for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        char buffer[4096];
        const ssize_t got = read(fds[i].fd, buffer, sizeof(buffer));
        if (got > 0) {
            sinks[i]->append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            close(fds[i].fd);
            *fdOf[i] = -1;
        }
    }
    return mOutFd >= 0 || mErrFd >= 0;
}

bool DaemonProcess::waitForError(const std::string& text, std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    while (mErr.find(text) == std::string::npos) {
        const int left = remainingMs(deadline);
        if (left == 0 || !readSome(std::chrono::milliseconds(left))) {
            return mErr.find(text) != std::string::npos;
        }
    }
    return true;
}

bool DaemonProcess::signal(int signalNumber) {
    return mPid > 0 && kill(mPid, signalNumber) == 0;
}

int DaemonProcess::wait(std::chrono::milliseconds timeout) {
    if (mPid <= 0) return -1;
    const Clock::time_point deadline = Clock::now() + timeout;
    // Reads before reaping, since a child blocked on a full pipe could not exit.
    while (remainingMs(deadline) > 0 &&
           readSome(std::chrono::milliseconds(remainingMs(deadline)))) {
    }
    // Judged by the outputs, not by the process: one still open at the deadline counts as a
    // timeout.
    const bool timedOut = mOutFd >= 0 || mErrFd >= 0;
    if (timedOut) {
        kill(mPid, SIGKILL);
    }
    int status = 0;
    reap(&status);
    return !timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void DaemonProcess::reap(int* status) {
    while (waitpid(mPid, status, 0) < 0 && errno == EINTR) {
    }
    mPid = -1;
}

}  // namespace morrowgate::testing
