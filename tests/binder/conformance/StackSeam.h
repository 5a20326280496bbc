// What the stack conformance cases (StackConformanceTest.cpp) need of the binder stack they run
// on, beyond libbinder's own API: a service in a process of its own, and that process's death.
// The host stand-in plays it in this process (HostStack.cpp); on the genuine stack it is a real
// process over the binder driver (tests/genuine/GenuineStack.cpp).
#pragma once

#include <memory>
#include <string>

namespace morrowgate::testing::stack {

// A process serving a ProbeService (ProbeService.h).
class Peer {
public:
    virtual ~Peer() = default;
    // The process dies at once, as by SIGKILL; returns once it has.
    virtual void kill() = 0;
};

// A peer whose ProbeService is registered under |name| with the service manager by the time
// this returns; null, with a test failure recorded, when it could not be started.
std::unique_ptr<Peer> startPeer(const std::string& name);

// What this stack is, for the log: "host stand-in", "genuine".
const char* stackName();

}  // namespace morrowgate::testing::stack
