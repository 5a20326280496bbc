// A point where threads of a test wait until the test opens it, so that the test orders them by
// what they have reached, never by time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace morrowgate::testing {

class Gate {
public:
    // How long a waiter, or the test, waits at most: only a broken build waits so long, and the
    // test then fails on what it sees.
    explicit Gate(std::chrono::milliseconds bound) : mBound(bound) {}

    // A thread reaches the gate: it is counted, then waits until the gate opens. False when it
    // never opened.
    bool pass() {
        std::unique_lock<std::mutex> lock(mLock);
        ++mReached;
        mChanged.notify_all();
        return mChanged.wait_for(lock, mBound, [&] { return mOpen; });
    }

    // True once |count| threads have reached the gate.
    bool waitUntilReached(int count = 1) {
        std::unique_lock<std::mutex> lock(mLock);
        return mChanged.wait_for(lock, mBound, [&] { return mReached >= count; });
    }

    // Lets every waiter through, and every later one; opening twice is harmless.
    void open() {
        std::lock_guard<std::mutex> guard(mLock);
        mOpen = true;
        mChanged.notify_all();
    }

private:
    const std::chrono::milliseconds mBound;
    std::mutex mLock;
    std::condition_variable mChanged;
    int mReached = 0;
    bool mOpen = false;
};

}  // namespace morrowgate::testing
