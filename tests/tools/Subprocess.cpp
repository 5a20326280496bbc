/*
 * Runs a program to its end with given input and returns its exit status and what it wrote.
 * runBuiltProgram puts the launcher's words, if there are any, in front of the command and hands
 * over to runProgram. That one makes three pipes, spawns the child, closes the child's ends in
 * this process, lets exchange move the data and then waits for the exit. SIGPIPE stays ignored in
 * the calling process afterwards.
 */
#include "Subprocess.h"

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

void closeBoth(int fds[2]) {
    close(fds[0]);
    close(fds[1]);
}

// Feeds |input| and drains both output pipes together, so that no pipe fills up while another
// is served. A negative descriptor takes no part.
void exchange(int inFd, const std::string& input, int outFd, int errFd, std::string* out,
              std::string* err) {
    // poll skips entries with a negative descriptor, so setting one to -1 retires it, and the loop
    // ends when all three are retired.
    struct pollfd fds[3] = {{inFd, POLLOUT, 0}, {outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[3] = {nullptr, out, err};
    size_t written = 0;
    if (inFd >= 0 && input.empty()) {
        // With nothing to send, closing at once gives the child end of file on its standard input.
        close(inFd);
        fds[0].fd = -1;
    }
    while (fds[0].fd >= 0 || fds[1].fd >= 0 || fds[2].fd >= 0) {
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].fd >= 0 && fds[0].revents != 0) {
            const ssize_t put = write(fds[0].fd, input.data() + written, input.size() - written);
            if (put > 0) written += static_cast<size_t>(put);
            // A program may exit without reading all of it: EPIPE, since SIGPIPE is ignored.
            if ((put < 0 && errno != EINTR && errno != EAGAIN) || written == input.size()) {
                close(fds[0].fd);
                fds[0].fd = -1;
            }
        }
        for (int i = 1; i < 3; ++i) {
            // Any event leads to a read, not just POLLIN: when the writer is gone poll may report
            // only POLLHUP, and read then returns 0.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof(buffer));
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
    }
}

}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const RunOptions& options) {
    // The exit status stays -1 if the program cannot be started or is killed by a signal.
    RunResult result{-1, "", ""};
    // Feeding a program that exits early must not end this process.
    signal(SIGPIPE, SIG_IGN);

    int inPipe[2];
    int outPipe[2];
    int errPipe[2];
    // With O_CLOEXEC the child keeps only the copies made by dup2. Otherwise it would also hold
    // the writing end of its own input and never see end of file.
    if (pipe2(inPipe, O_CLOEXEC) != 0) return result;
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        closeBoth(inPipe);
        return result;
    }
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        closeBoth(inPipe);
        closeBoth(outPipe);
        return result;
    }
    const bool keepOutput = options.outputPath.empty() && !options.closedOutput;
    if (options.closedOutput) {
        close(outPipe[0]);
        outPipe[0] = -1;
    }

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
    // An ignored signal stays ignored across exec, so the child is given the default action back.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid;
    const int spawned =
            posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // These ends now belong to the child. While this process held a writing end open, reading that
    // pipe would never reach end of file.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    // Output sent to a file is not collected, and -1 keeps the pipe out of exchange.
    if (!keepOutput && outPipe[0] >= 0) {
        close(outPipe[0]);
        outPipe[0] = -1;
    }
    if (spawned != 0) {
        close(inPipe[1]);
        if (outPipe[0] >= 0) close(outPipe[0]);
        close(errPipe[0]);
        result.err = "cannot start " + program;
        return result;
    }
    // Never blocked in a write while the program waits for its output to be read.
    fcntl(inPipe[1], F_SETFL, fcntl(inPipe[1], F_GETFL) | O_NONBLOCK);
    exchange(inPipe[1], options.input, outPipe[0], errPipe[0], &result.out, &result.err);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    return result;
}

RunResult runBuiltProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const RunOptions& options) {
    // The emulator command line, its words separated by '|'; empty in a native build.
    const std::string launcher = MORROWGATE_TEST_LAUNCHER;
    if (launcher.empty()) return runProgram(program, arguments, options);
    std::vector<std::string> words;
    size_t begin = 0;
    for (size_t bar = launcher.find('|'); bar != std::string::npos;
         bar = launcher.find('|', begin)) {
        // "a|b|c" yields "a" and "b" here, and the piece after the last bar is added below the
        // loop.
        words.push_back(launcher.substr(begin, bar - begin));
        begin = bar + 1;
    }
    words.push_back(launcher.substr(begin));
    std::vector<std::string> rest(words.begin() + 1, words.end());
    rest.push_back(program);
    rest.insert(rest.end(), arguments.begin(), arguments.end());
    // The launcher's first word is what gets started. The program's path becomes an argument,
    // after the launcher's own and before the program's.
    return runProgram(words[0], rest, options);
}

}  // namespace morrowgate::testing
