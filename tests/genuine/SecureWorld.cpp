#include "SecureWorld.h"

#include <errno.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <sstream>

#include "SecureWorldProtocol.h"

namespace morrowgate::testing::guest {

using morrowgate::guest::protocolHex;

SecureWorld::SecureWorld(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) return;
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    mSocket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (mSocket >= 0 &&
        connect(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(mSocket);
        mSocket = -1;
    }
}

SecureWorld::~SecureWorld() {
    if (mSocket >= 0) close(mSocket);
}

std::optional<std::string> SecureWorld::ask(const std::string& line) {
    if (mSocket < 0) return std::nullopt;
    const std::string request = line + "\n";
    if (::send(mSocket, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        return std::nullopt;
    }
    size_t end;
    while ((end = mPending.find('\n')) == std::string::npos) {
        char buffer[4096];
        const ssize_t got = read(mSocket, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            close(mSocket);
            mSocket = -1;
            return std::nullopt;
        }
        mPending.append(buffer, static_cast<size_t>(got));
    }
    std::string reply = mPending.substr(0, end);
    mPending.erase(0, end + 1);
    return reply;
}

std::optional<SecureWorldReply> SecureWorld::send(uint32_t listenerId, const Bytes& request,
                                                  std::chrono::milliseconds timeout) {
    const auto reply = ask("send " + std::to_string(listenerId) + " " +
                           std::to_string(timeout.count()) + " " + protocolHex(request));
    if (!reply) return std::nullopt;
    std::istringstream words(*reply);
    SecureWorldReply parsed;
    int delivered = 0;
    std::string bytes;
    if (!(words >> parsed.outcome >> delivered >> bytes)) return std::nullopt;
    parsed.delivered = delivered != 0;
    if (!morrowgate::guest::readProtocolHex(bytes, &parsed.response)) return std::nullopt;
    return parsed;
}

std::optional<std::vector<double>> SecureWorld::bench(uint32_t listenerId, const Bytes& request,
                                                      size_t count, std::string* failure) {
    const auto reply = ask("bench " + std::to_string(listenerId) + " " + std::to_string(count) +
                           " " + protocolHex(request));
    if (!reply) return std::nullopt;
    std::istringstream words(*reply);
    std::string verdict;
    words >> verdict;
    if (verdict != "ok") {
        *failure = *reply;
        return std::nullopt;
    }
    std::vector<double> times;
    for (double ns; words >> ns;) times.push_back(ns);
    return times;
}

std::optional<bool> SecureWorld::waitForReceivePending(uint32_t listenerId,
                                                       std::chrono::milliseconds timeout,
                                                       size_t receivesMade) {
    const auto reply = ask("pending " + std::to_string(listenerId) + " " +
                           std::to_string(timeout.count()) + " " + std::to_string(receivesMade));
    if (!reply) return std::nullopt;
    return *reply == "1";
}

std::optional<bool> SecureWorld::isRegistered(uint32_t listenerId) {
    const auto reply = ask("registered " + std::to_string(listenerId));
    if (!reply) return std::nullopt;
    return *reply == "1";
}

std::optional<size_t> SecureWorld::registrations() {
    const auto reply = ask("counts");
    if (!reply) return std::nullopt;
    std::istringstream words(*reply);
    size_t count = 0;
    if (!(words >> count)) return std::nullopt;
    return count;
}

std::optional<std::vector<std::string>> SecureWorld::takeViolations() {
    const auto reply = ask("violations");
    if (!reply) return std::nullopt;
    std::vector<std::string> violations;
    const size_t space = reply->find(' ');
    if (space == std::string::npos) return violations;
    std::string rest = reply->substr(space + 1);
    for (size_t bar; (bar = rest.find(" | ")) != std::string::npos; rest.erase(0, bar + 3)) {
        violations.push_back(rest.substr(0, bar));
    }
    violations.push_back(rest);
    return violations;
}

}  // namespace morrowgate::testing::guest
