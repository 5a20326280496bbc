// The simulated secure world's control, served on a Unix socket inside the process that loads
// this vendor libRavlinkAPI.so (the HAL), for a test in another process (SecureWorldProtocol.h).
// It starts when the library is loaded, as the HAL's main opens it, and serves each connection
// on a thread of its own, so that one connection waiting for an answer holds no other.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RavlinkHostControl.h"
#include "SecureWorldProtocol.h"

namespace {

using std::chrono::milliseconds;

// A request's bytes, no more than the channel's buffer holds.
bool readRequest(const std::string& text, std::vector<uint8_t>* bytes) {
    return morrowgate::guest::readProtocolHex(text, bytes) &&
           bytes->size() <= ravlink_host::kMaxRequestSize;
}

std::string answer(const std::string& line) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    uint32_t id = 0;
    long long timeoutMs = 0;
    size_t count = 0;
    std::string text;
    std::vector<uint8_t> request;
    if (verb == "send" && words >> id >> timeoutMs >> text && readRequest(text, &request)) {
        const ravlink_host::Reply reply = ravlink_host::sendRequest(
                id, request.data(), request.size(), milliseconds(timeoutMs));
        return std::string(ravlink_host::toString(reply.outcome)) + " " +
               (reply.delivered ? "1 " : "0 ") + morrowgate::guest::protocolHex(reply.response);
    }
    if (verb == "bench" && words >> id >> count >> text && readRequest(text, &request)) {
        std::string times = "ok";
        for (size_t i = 0; i < count; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const ravlink_host::Reply reply = ravlink_host::sendRequest(
                    id, request.data(), request.size(), std::chrono::seconds(10));
            const auto took = std::chrono::steady_clock::now() - start;
            if (reply.outcome != ravlink_host::Outcome::Answered) {
                return std::string("failed ") + ravlink_host::toString(reply.outcome);
            }
            times += " " +
                     std::to_string(
                             std::chrono::duration_cast<std::chrono::nanoseconds>(took).count());
        }
        return times;
    }
    if (verb == "pending" && words >> id >> timeoutMs >> count) {
        return ravlink_host::waitForReceivePending(id, milliseconds(timeoutMs), count) ? "1" : "0";
    }
    if (verb == "registered" && words >> id) {
        return ravlink_host::isRegistered(id) ? "1" : "0";
    }
    if (verb == "counts") {
        using ravlink_host::Call;
        return std::to_string(ravlink_host::callCount(Call::Registration)) + " " +
               std::to_string(ravlink_host::callCount(Call::Receive)) + " " +
               std::to_string(ravlink_host::callCount(Call::Send)) + " " +
               std::to_string(ravlink_host::callCount(Call::Unregistration));
    }
    if (verb == "violations") {
        const std::vector<std::string> violations = ravlink_host::takeViolations();
        std::string reply = std::to_string(violations.size());
        for (size_t i = 0; i < violations.size(); ++i) {
            reply += (i == 0 ? " " : " | ") + violations[i];
        }
        return reply;
    }
    if (verb == "reset") {
        ravlink_host::reset();
        return "ok";
    }
    return "error cannot read: " + line;
}

void serve(int connection) {
    std::string pending;
    char buffer[512];
    for (;;) {
        const ssize_t got = read(connection, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        pending.append(buffer, static_cast<size_t>(got));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string reply = answer(pending.substr(0, end));
            pending.erase(0, end + 1);
            for (char& c : reply) {
                if (c == '\n') c = ' ';  // a violation's text stays on its line
            }
            reply += '\n';
            if (write(connection, reply.data(), reply.size()) !=
                static_cast<ssize_t>(reply.size())) {
                close(connection);
                return;
            }
        }
    }
    close(connection);
}

// The listening socket, or -1.
int openSocket() {
    const char* setting = getenv(morrowgate::guest::kSecureWorldSocketSetting);
    const std::string path = setting != nullptr && setting[0] != '\0'
                                     ? setting
                                     : morrowgate::guest::kDefaultSecureWorldSocket;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) {
        fprintf(stderr, "secure world: socket path too long: %s\n", path.c_str());
        return -1;
    }
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    unlink(path.c_str());  // left by a process of this HAL that died
    if (listening < 0 ||
        bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listening, 16) != 0) {
        fprintf(stderr, "secure world: cannot listen on %s: %s\n", path.c_str(), strerror(errno));
        return -1;
    }
    return listening;
}

void acceptTests(int listening) {
    for (;;) {
        const int connection = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            fprintf(stderr, "secure world: accept failed: %s\n", strerror(errno));
            return;
        }
        std::thread(serve, connection).detach();
    }
}

// The socket is ready before the library's loader returns, so a test that sees the HAL's
// service registered can connect at once.
__attribute__((constructor)) void startSecureWorld() {
    const int listening = openSocket();
    if (listening >= 0) std::thread(acceptTests, listening).detach();
}

}  // namespace
