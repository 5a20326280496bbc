// The process's binder thread on this host. What a device's driver hands to a thread of the
// process's pool from other processes, death notices and oneway calls, is queued here and run on
// that thread, one piece after another in the order it came, once
// ProcessState::startThreadPool() has started the thread; until then it waits in the queue.
#pragma once

#include <functional>

namespace android::hostbinder {

// Queues |work| for the binder thread. Any thread.
void postToBinderThread(std::function<void()> work);

// Starts the process's binder thread unless it runs already (a failure is logged).
void startBinderThreads();

// True on the binder thread.
bool onBinderThread();

}  // namespace android::hostbinder
