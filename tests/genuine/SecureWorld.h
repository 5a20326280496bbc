// The guest suite's end of the secure world that the HAL's process simulates
// (host/genuine/secure_world/SecureWorldProtocol.h): one connection, one request at a time.
// Threads that play the secure world at once each open their own.
#pragma once

#include <stdint.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace morrowgate::testing::guest {

using Bytes = std::vector<uint8_t>;

struct SecureWorldReply {
    std::string outcome;  // Answered, Unanswered, NoListener, TimedOut
    bool delivered = false;
    Bytes response;
};

class SecureWorld {
public:
    // Connects to the socket at |path|; connected() tells whether it worked.
    explicit SecureWorld(const std::string& path);
    ~SecureWorld();
    SecureWorld(const SecureWorld&) = delete;
    SecureWorld& operator=(const SecureWorld&) = delete;

    bool connected() const { return mSocket >= 0; }

    // Each is empty when the connection failed, as when the HAL's process died.
    std::optional<SecureWorldReply> send(uint32_t listenerId, const Bytes& request,
                                         std::chrono::milliseconds timeout);
    // Round trips one after the other, each timed in the HAL's process, in nanoseconds.
    std::optional<std::vector<double>> bench(uint32_t listenerId, const Bytes& request,
                                             size_t count, std::string* failure);
    std::optional<bool> waitForReceivePending(uint32_t listenerId,
                                              std::chrono::milliseconds timeout,
                                              size_t receivesMade = 1);
    std::optional<bool> isRegistered(uint32_t listenerId);
    // How many registrations the channel took since its process started.
    std::optional<size_t> registrations();
    // The channel's contract breaches since the last call, one text each.
    std::optional<std::vector<std::string>> takeViolations();

private:
    std::optional<std::string> ask(const std::string& line);

    int mSocket = -1;
    std::string mPending;
};

}  // namespace morrowgate::testing::guest
