// The stack conformance cases' seam on the genuine stack (tests/binder/conformance/StackSeam.h):
// a peer is a process of its own, morrowgate_probe_peer, over the binder driver, and its death
// is SIGKILL.
#include <gtest/gtest.h>
#include <signal.h>

#include "GuestDevice.h"
#include "StackSeam.h"

namespace morrowgate::testing::stack {

namespace {

using guest::GuestProcess;

class GenuinePeer : public Peer {
public:
    explicit GenuinePeer(std::unique_ptr<GuestProcess> process) : mProcess(std::move(process)) {}
    void kill() override {
        mProcess->signal(SIGKILL);
        EXPECT_EQ(mProcess->waitForExit(guest::kStepTimeout), std::optional(128 + SIGKILL));
    }

private:
    std::unique_ptr<GuestProcess> mProcess;
};

}  // namespace

std::unique_ptr<Peer> startPeer(const std::string& name) {
    guest::Launch how;
    how.name = "probe_peer";
    how.argv = {guest::buildPath("tests/morrowgate_probe_peer"), name};
    how.uid = 1000;  // a system service's, as the services the project calls
    how.groups = {1000};
    how.environment = {"LD_LIBRARY_PATH=" + guest::buildPath("system/lib")};
    std::string error;
    auto process = GuestProcess::start(how, &error);
    if (process == nullptr) {
        ADD_FAILURE() << "cannot start the peer: " << error;
        return nullptr;
    }
    if (guest::waitForRegistration(name, guest::kStepTimeout) == nullptr) {
        ADD_FAILURE() << "the peer did not register " << name << "\n" << process->output();
        return nullptr;
    }
    return std::make_unique<GenuinePeer>(std::move(process));
}

const char* stackName() {
    return "genuine";
}

}  // namespace morrowgate::testing::stack
