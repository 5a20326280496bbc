#include "GuestProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace morrowgate::testing::guest {

namespace {

int openPidFd(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

}  // namespace

std::unique_ptr<GuestProcess> GuestProcess::start(const Launch& launch, std::string* error) {
    int pipe[2];
    if (pipe2(pipe, O_CLOEXEC) != 0) {
        *error = std::string("pipe2: ") + strerror(errno);
        return nullptr;
    }
    std::vector<char*> argv;
    for (const std::string& arg : launch.argv) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& setting : launch.environment) {
        envp.push_back(const_cast<char*>(setting.c_str()));
    }
    envp.push_back(nullptr);
    const gid_t primary = launch.groups.empty() ? launch.uid : launch.groups.front();

    const pid_t pid = fork();
    if (pid < 0) {
        *error = std::string("fork: ") + strerror(errno);
        close(pipe[0]);
        close(pipe[1]);
        return nullptr;
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        dup2(pipe[1], STDOUT_FILENO);
        dup2(pipe[1], STDERR_FILENO);
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, STDIN_FILENO);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (setgroups(launch.groups.size(), launch.groups.data()) != 0 || setgid(primary) != 0 ||
            setuid(launch.uid) != 0) {
            _exit(126);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(pipe[1]);
    const int pidFd = openPidFd(pid);
    if (pidFd < 0) {
        *error = std::string("pidfd_open: ") + strerror(errno);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(pipe[0]);
        return nullptr;
    }
    return std::unique_ptr<GuestProcess>(new GuestProcess(launch.name, pid, pidFd, pipe[0]));
}

GuestProcess::GuestProcess(std::string name, pid_t pid, int pidFd, int output)
    : mName(std::move(name)), mPid(pid), mPidFd(pidFd) {
    mReader = std::thread(&GuestProcess::readOutput, this, output);
}

GuestProcess::~GuestProcess() {
    if (!waitForExit(std::chrono::milliseconds(0))) {
        signal(SIGKILL);
        waitForExit(std::chrono::hours(1));
    }
    // Its children may hold the pipe; the process's own end closed with it.
    mReader.join();
    close(mPidFd);
}

void GuestProcess::readOutput(int output) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(output, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) continue;
        std::lock_guard<std::mutex> guard(mLock);
        if (got <= 0) {
            if (!mPartial.empty()) mLines.push_back(std::move(mPartial));
            mOutputEnded = true;
            mChanged.notify_all();
            break;
        }
        mPartial.append(buffer, static_cast<size_t>(got));
        size_t end;
        while ((end = mPartial.find('\n')) != std::string::npos) {
            mLines.push_back(mPartial.substr(0, end));
            mPartial.erase(0, end + 1);
        }
        mChanged.notify_all();
    }
    close(output);
}

size_t GuestProcess::countLocked(const std::string& text) const {
    return std::count_if(mLines.begin(), mLines.end(),
                         [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

bool GuestProcess::waitForLine(const std::string& text, std::chrono::milliseconds timeout,
                               size_t count) {
    std::unique_lock<std::mutex> lock(mLock);
    mChanged.wait_for(lock, timeout, [&] { return countLocked(text) >= count || mOutputEnded; });
    return countLocked(text) >= count;
}

size_t GuestProcess::countLines(const std::string& text) const {
    std::lock_guard<std::mutex> guard(mLock);
    return countLocked(text);
}

std::string GuestProcess::output() const {
    std::lock_guard<std::mutex> guard(mLock);
    std::string text;
    for (const std::string& line : mLines) text += line + "\n";
    return text + mPartial;
}

void GuestProcess::signal(int signalNumber) const {
    // The pidfd names this process even once its pid is reaped and reused.
    syscall(SYS_pidfd_send_signal, mPidFd, signalNumber, nullptr, 0);
}

std::optional<int> GuestProcess::waitForExit(std::chrono::milliseconds timeout) {
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (mStatus) return mStatus;
    }
    pollfd ready{mPidFd, POLLIN, 0};
    int polled;
    do {
        polled = poll(&ready, 1, static_cast<int>(timeout.count()));
    } while (polled < 0 && errno == EINTR);
    if (polled <= 0) return std::nullopt;
    int status = 0;
    if (waitpid(mPid, &status, 0) != mPid) return std::nullopt;
    std::lock_guard<std::mutex> guard(mLock);
    mStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return mStatus;
}

}  // namespace morrowgate::testing::guest
