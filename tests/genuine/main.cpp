// The guest suite's main: the process's binder threads, which bring it the service manager's
// notices, and the suite's service manager, started once before every test as init starts it
// first, and ended after the last.
#include <binder/ProcessState.h>
#include <gtest/gtest.h>

#include "GuestDevice.h"

namespace {

using namespace morrowgate::testing::guest;

class ServiceManagerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        mServiceManager = startService(Service::ServiceManager);
        ASSERT_NE(mServiceManager, nullptr);
        ASSERT_TRUE(waitForServiceManager(kStepTimeout)) << "the service manager never answered\n"
                                                         << mServiceManager->output();
    }
    void TearDown() override { mServiceManager.reset(); }

private:
    std::unique_ptr<GuestProcess> mServiceManager;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (getuid() != 0) {
        fprintf(stderr,
                "the guest suite runs as root, in the guest (scripts/run-genuine-tests.sh), "
                "to start each process as its user\n");
        return 2;
    }
    android::ProcessState::self()->startThreadPool();
    ::testing::AddGlobalTestEnvironment(new ServiceManagerEnvironment());
    return RUN_ALL_TESTS();
}
