// How the requests of a loaded run ended, counted by its sender threads at once.
#pragma once

#include <stddef.h>

#include <atomic>

namespace morrowgate::testing {

struct Tally {
    std::atomic<size_t> sent{0};
    std::atomic<size_t> answered{0};
    // An application uid refused because the listener was stopping.
    std::atomic<size_t> refusedStopping{0};
    // Never delivered, or a request the listener leaves unanswered.
    std::atomic<size_t> unanswered{0};
    // Delivered and left without the answer it should have had.
    std::atomic<size_t> deliveredUnanswered{0};
    std::atomic<size_t> noListener{0};
    // A wrong answer, or a request that hung.
    std::atomic<size_t> wrong{0};
};

}  // namespace morrowgate::testing
