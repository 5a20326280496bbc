// Helpers for driving the host channel from test threads, the way a listener does.
#pragma once

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Hex.h"
#include "RavlinkAPI.h"
#include "RavlinkHostControl.h"
#include "RavlinkTestFixture.h"

namespace ravlink_host {
inline void PrintTo(Outcome outcome, std::ostream* os) {
    *os << toString(outcome);
}
}  // namespace ravlink_host

namespace morrowgate::testing {

using namespace std::chrono_literals;

constexpr uint32_t kChannelListenerId = 4242;
constexpr uint32_t kBufferSize = 20;
// Only a guard against a hang; never the thing a test waits for.
constexpr std::chrono::milliseconds kGuard = 10s;

// Runs |body| on a thread of its own, joined on destruction.
class ListenerThread {
public:
    explicit ListenerThread(std::function<void()> body) : mThread(std::move(body)) {}
    ~ListenerThread() { join(); }
    void join() {
        if (mThread.joinable()) mThread.join();
    }

private:
    std::thread mThread;
};

struct Received {
    int result = 0;
    int error = 0;
    Bytes bytes;  // the whole buffer after the call
};

// One receive into a buffer pre-filled with 0xEE, so untouched bytes show.
inline Received receiveOnce(Ravlink_listener_handle handle) {
    Received received;
    received.bytes.assign(kBufferSize, 0xEE);
    errno = 0;
    received.result = Ravlink_receive_req(handle, received.bytes.data(), kBufferSize);
    received.error = received.result == 0 ? 0 : errno;
    return received;
}

inline int sendBytes(Ravlink_listener_handle handle, const Bytes& bytes) {
    return Ravlink_send_resp(handle, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// A 20-byte request whose every byte depends on |seed|.
inline Bytes requestFor(uint8_t seed) {
    Bytes bytes(kBufferSize);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

// The answer an echoing listener gives, distinct from the request itself.
inline Bytes answerTo(const Bytes& request) {
    Bytes bytes(request);
    for (uint8_t& byte : bytes) byte ^= 0x5A;
    return bytes;
}

inline ravlink_host::Ticket submitBytes(uint32_t listenerId, const Bytes& bytes) {
    return ravlink_host::submit(listenerId, bytes.data(), bytes.size());
}

// A listener registered under kChannelListenerId for the test; unregistered afterwards unless the
// test did so itself.
class RegisteredListenerTest : public RavlinkTest {
protected:
    void SetUp() override {
        ASSERT_EQ(0, Ravlink_register_listener(&mHandle, kChannelListenerId, kBufferSize, 0));
    }
    void TearDown() override {
        if (ravlink_host::isRegistered(kChannelListenerId)) {
            EXPECT_EQ(0, Ravlink_unregister_listener(mHandle));
        }
    }

    Ravlink_listener_handle mHandle = nullptr;
};

}  // namespace morrowgate::testing
