#include "ChannelGate.h"

#include <dlfcn.h>
#include <errno.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "LogCapture.h"
#include "RavlinkAPI.h"

namespace morrowgate::testing::gate {
namespace {

constexpr std::chrono::milliseconds kGuard{10000};

struct State {
    std::mutex lock;
    std::condition_variable changed;
    size_t countdown = 0;  // receives until the held one; 0: none is to be held
    Release release = Release::WhenOpened;
    bool held = false;
    bool heldReturned = false;
    bool holdUnregistration = false;
    Release unregistrationRelease = Release::WhenOpened;
    bool unregistrationHeld = false;
    bool opened = false;
    bool unregistrationSeen = false;
    size_t returns = 0;
    // Kept outside the timeline, which holdReceive() clears: the receive before the held one may
    // have returned before the hold was armed.
    Clock::time_point lastReturn;
    Timeline timeline;
};

State& state() {
    static State* s = new State;  // never destroyed: a listener thread may call in at exit
    return *s;
}

template <typename Function>
Function next(const char* name) {
    // RTLD_NEXT skips this executable's own definition; finding that one would make the wrapper
    // call itself.
    void* symbol = dlsym(RTLD_NEXT, name);
    if (symbol == nullptr) {
        fprintf(stderr, "ChannelGate: no %s after this executable: %s\n", name, dlerror());
        abort();
    }
    return reinterpret_cast<Function>(symbol);
}

// Holds the calling receive if it is the one to hold; true when it was.
bool holdHere() {
    State& s = state();
    std::unique_lock<std::mutex> guard(s.lock);
    if (s.countdown == 0 || --s.countdown != 0) return false;
    s.held = true;
    s.timeline.held = Clock::now();
    s.timeline.previousReturn = s.lastReturn;
    s.changed.notify_all();
    if (s.release == Release::WhenStopBegins) {
        guard.unlock();
        LogCapture* capture = LogCapture::active();
        if (capture == nullptr || !capture->waitForText("stop", kGuard)) {
            fprintf(stderr, "ChannelGate: the listener never logged \"stop\"\n");
        }
        guard.lock();
    } else {
        s.changed.wait(guard, [&] { return s.opened; });
    }
    s.held = false;
    s.timeline.forwarded = Clock::now();
    return true;
}

}  // namespace

void holdReceive(size_t nth, Release how) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.countdown = nth;
    s.release = how;
    s.heldReturned = false;
    s.holdUnregistration = false;
    s.opened = false;
    s.unregistrationSeen = false;
    s.timeline = Timeline{};
}

bool waitUntilHeld(std::chrono::milliseconds timeout) {
    State& s = state();
    std::unique_lock<std::mutex> guard(s.lock);
    return s.changed.wait_for(guard, timeout, [&] { return s.held; });
}

void holdUnregistration(Release how) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.holdUnregistration = true;
    s.unregistrationRelease = how;
    s.opened = false;
}

bool waitUntilUnregistrationHeld(std::chrono::milliseconds timeout) {
    State& s = state();
    std::unique_lock<std::mutex> guard(s.lock);
    return s.changed.wait_for(guard, timeout, [&] { return s.unregistrationHeld; });
}

void open() {
    State& s = state();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.opened = true;
    }
    s.changed.notify_all();
}

size_t receiveReturns() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.returns;
}

bool waitForReceiveReturns(size_t count, std::chrono::milliseconds timeout) {
    State& s = state();
    std::unique_lock<std::mutex> guard(s.lock);
    return s.changed.wait_for(guard, timeout, [&] { return s.returns >= count; });
}

Timeline timeline() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.timeline;
}

void reset() {
    // Disarm first, since holdReceive() sets opened to false; open() then frees a receive still
    // waiting.
    holdReceive(0, Release::WhenOpened);
    open();
}

}  // namespace morrowgate::testing::gate

using namespace morrowgate::testing::gate;

extern "C" int Ravlink_receive_req(Ravlink_listener_handle handle, void* buf, uint32_t len) {
    using Receive = int (*)(Ravlink_listener_handle, void*, uint32_t);
    static const Receive real = next<Receive>("Ravlink_receive_req");
    const bool held = holdHere();
    const int result = real(handle, buf, len);
    const int error = errno;
    {
        State& s = state();
        std::lock_guard<std::mutex> guard(s.lock);
        s.lastReturn = Clock::now();
        ++s.returns;
        if (held) {
            s.heldReturned = true;
            s.timeline.heldReturn = s.lastReturn;
        }
    }
    state().changed.notify_all();
    errno = error;
    return result;
}

extern "C" int Ravlink_unregister_listener(Ravlink_listener_handle handle) {
    using Unregister = int (*)(Ravlink_listener_handle);
    static const Unregister real = next<Unregister>("Ravlink_unregister_listener");
    {
        State& s = state();
        std::unique_lock<std::mutex> guard(s.lock);
        if (!s.unregistrationSeen) {
            s.unregistrationSeen = true;
            s.timeline.unregistered = Clock::now();
            s.timeline.heldAtUnregistration = s.held;
        }
        if (s.holdUnregistration) {
            s.holdUnregistration = false;
            s.unregistrationHeld = true;
            s.changed.notify_all();
            const bool onReturn = s.unregistrationRelease == Release::WhenTheHeldReceiveReturns;
            s.changed.wait(guard, [&] { return s.opened || (onReturn && s.heldReturned); });
            s.unregistrationHeld = false;
        }
    }
    return real(handle);
}
