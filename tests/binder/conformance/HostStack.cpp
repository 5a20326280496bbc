// The stack conformance cases' seam on the host stand-in: a peer is a service added to the host
// service manager, which counts it as a process of its own, and its death is killService.
#include <binder/IServiceManager.h>
#include <gtest/gtest.h>
#include <hostbinder/HostServiceManager.h>
#include <utils/String16.h>

#include "ProbeService.h"
#include "StackSeam.h"

namespace morrowgate::testing::stack {

namespace {

class HostPeer : public Peer {
public:
    explicit HostPeer(std::string name) : mName(std::move(name)) {}
    void kill() override {
        EXPECT_EQ(android::OK, android::hostbinder::killService(android::String16(mName.c_str())));
    }

private:
    const std::string mName;
};

}  // namespace

std::unique_ptr<Peer> startPeer(const std::string& name) {
    const android::status_t added = android::defaultServiceManager()->addService(
            android::String16(name.c_str()), new ProbeService());
    if (added != android::OK) {
        ADD_FAILURE() << "addService " << name << ": " << added;
        return nullptr;
    }
    return std::make_unique<HostPeer>(name);
}

const char* stackName() {
    return "host stand-in";
}

}  // namespace morrowgate::testing::stack
