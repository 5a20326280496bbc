#include "Subprocess.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace morrowgate::testing {
namespace {

// Drains both pipes together, so neither fills up while the other is read.
void readBoth(int outFd, int errFd, std::string* out, std::string* err) {
    struct pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {out, err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof(buffer));
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments) {
    RunResult result{-1, "", ""};
    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) return result;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid;
    const int spawned =
            posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        result.err = "cannot start " + program;
        return result;
    }
    readBoth(outPipe[0], errPipe[0], &result.out, &result.err);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    return result;
}

RunResult runBuiltProgram(const std::string& program, const std::vector<std::string>& arguments) {
    // The emulator command line, its words separated by '|'; empty in a native build.
    const std::string launcher = MORROWGATE_TEST_LAUNCHER;
    if (launcher.empty()) return runProgram(program, arguments);
    std::vector<std::string> words;
    size_t begin = 0;
    for (size_t bar = launcher.find('|'); bar != std::string::npos;
         bar = launcher.find('|', begin)) {
        words.push_back(launcher.substr(begin, bar - begin));
        begin = bar + 1;
    }
    words.push_back(launcher.substr(begin));
    std::vector<std::string> rest(words.begin() + 1, words.end());
    rest.push_back(program);
    rest.insert(rest.end(), arguments.begin(), arguments.end());
    return runProgram(words[0], rest);
}

}  // namespace morrowgate::testing
