// SIGTERM and SIGINT stop the daemon. They are blocked in every thread and taken by one thread
// with sigwaitinfo, so no handler ever interrupts the daemon's own code.
#pragma once

#include <functional>

// Blocks both in the calling thread; call it before any thread exists, so every thread
// inherits the mask. False (logged) on failure.
bool blockStopSignals();

// Starts the thread that calls |onSignal| with the number of each stop signal taken. It runs
// for the rest of the process. False (logged) if it could not be created.
bool startStopSignalThread(std::function<void(int signalNumber)> onSignal);
