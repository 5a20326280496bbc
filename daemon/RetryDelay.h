// The growing wait between attempts at something that failed: the first delay, then twice the
// previous one, up to the longest, until a success starts the sequence anew.
#pragma once

#include <algorithm>
#include <chrono>

class RetryDelay {
public:
    // What the daemon waits on a device: 1, 2, 4 ... 32, then 60 s between attempts.
    static constexpr std::chrono::milliseconds kFirst{1000};
    static constexpr std::chrono::milliseconds kLongest{60000};

    RetryDelay(std::chrono::milliseconds first = kFirst,
               std::chrono::milliseconds longest = kLongest)
        : mFirst(first), mLongest(std::max(first, longest)), mNext(first) {}

    // The wait before the next attempt, after one more failure.
    std::chrono::milliseconds next() {
        const std::chrono::milliseconds delay = mNext;
        mNext = std::min(mLongest, mNext * 2);
        return delay;
    }
    void succeeded() { mNext = mFirst; }

    std::chrono::milliseconds first() const { return mFirst; }
    std::chrono::milliseconds longest() const { return mLongest; }

private:
    std::chrono::milliseconds mFirst;
    std::chrono::milliseconds mLongest;
    std::chrono::milliseconds mNext;
};
