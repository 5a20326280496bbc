// What morrowgate_listenerd is told: read from its command line (DaemonOptions.h) and run by
// ListenerDaemon, one type for both.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "RetryDelay.h"
#include "UIDLookupListener.h"

struct DaemonSettings {
    // The id the secure channel registers the listener under, as the channel takes it.
    uint32_t listenerId = 0;
    int64_t serviceDeadlineMs = UIDLookupListener::Impl::kDefaultServiceDeadlineMs;
    // Services besides the client-app-info service whose return rebuilds the listener, by their
    // registered names.
    std::vector<std::string> followedServices;
    // Between attempts to start a listener, and to ask for a service's notices. Not on the
    // command line: tests shorten them.
    std::chrono::milliseconds firstRetryDelay = RetryDelay::kFirst;
    std::chrono::milliseconds longestRetryDelay = RetryDelay::kLongest;
};
