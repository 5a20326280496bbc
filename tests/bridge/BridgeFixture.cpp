#include "BridgeFixture.h"

#include <gtest/gtest.h>

namespace morrowgate::testing {

namespace {

// Runs around each test's fixture: before its construction, after its destruction, so that a
// listener the fixture stops still reaches the HAL.
class HalPerTest : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo& /*test*/) override {
        mHal = bridge::startHostHal();
        if (mHal == nullptr) ADD_FAILURE() << "the HAL did not start";
    }
    void OnTestEnd(const ::testing::TestInfo& /*test*/) override {
        if (mHal != nullptr) bridge::killHostHal(mHal);
        mHal.clear();
    }

private:
    android::sp<bridge::HostChannelService> mHal;
};

}  // namespace

BridgeTest::BridgeTest() {
    startHal();
}

BridgeTest::~BridgeTest() {
    killHal();
}

void BridgeTest::startHal() {
    mHal = bridge::startHostHal();
    ASSERT_NE(nullptr, mHal);
}

void BridgeTest::killHal() {
    if (mHal != nullptr) bridge::killHostHal(mHal);
    mHal.clear();
}

void startHalForEachTest() {
    // Appended once, before main runs the tests; gtest owns and deletes it.
    static const bool appended = [] {
        ::testing::UnitTest::GetInstance()->listeners().Append(new HalPerTest());
        return true;
    }();
    (void)appended;
}

}  // namespace morrowgate::testing
