// Heap allocations made by one lookup. This binary counts every malloc-family call made on the
// test's thread while counting is on (CountingAllocator.cpp), and answers sends at once
// (ImmediateSend.cpp), so the channel's own bookkeeping is not counted. Built without sanitizers
// only: they own the allocator.

#include <stdlib.h>
#include <string.h>

#include <gtest/gtest.h>

#include "CountingAllocator.h"
#include "GetAppInfoForTA.h"
#include "QuietLog.h"
#include "ServiceRegistration.h"
#include "UIDLookupListener.h"
#include "morrowgate/IGetClientAppInfo.h"
#include "morrowgate/ListenerRecords.h"

namespace morrowgate::testing {
namespace {

// Counts what |work| allocates on this thread.
template <typename Work>
size_t allocationsOf(Work work) {
    const size_t before = countedAllocations();
    countAllocations(true);
    work();
    countAllocations(false);
    return countedAllocations() - before;
}

// Measured on the host, where the service answers on the calling thread, so its side of the
// call (the host binder's copies, the stub's reply parcel, the answer's vectors) is counted too.
constexpr size_t kApplicationLookupAllocations = 14;

// Answers every uid with one fixed app and records nothing, so that only the call's own
// allocations are counted.
class FixedAnswerService : public com::tarvelon::ostrel::kelmo::api::velmacord::BnGetClientAppInfo {
public:
    android::binder::Status request(int32_t, std::vector<android::String16>* packageNames,
                                    std::vector<uint8_t>* certificate, bool* ok) override {
        packageNames->assign(1, mName);
        certificate->assign(20, 0x11);
        *ok = true;
        return android::binder::Status::ok();
    }

private:
    const android::String16 mName{"com.example.app"};
};

class AllocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Debug lines are formatted and delivered as on a device, to a logger that keeps nothing.
        dropLogLines(DebugLines::Formatted);
        mImpl.mHandle = &mImpl;  // any non-null handle: the send above ignores it
    }
    void TearDown() override { restoreLogLines(); }

    size_t lookupAllocations(uint32_t uid) {
        uint8_t request[LISTENER_BUFFER_SIZE] = {};
        uint8_t response[LISTENER_BUFFER_SIZE] = {};
        const uint32_t cmd = CMD_GET_UUID_FROM_UID;
        memcpy(request, &cmd, sizeof(cmd));
        memcpy(request + 4, &uid, sizeof(uid));
        return allocationsOf([&] { EXPECT_EQ(0, mImpl.get_uuid_from_uid(request, response)); });
    }

    UIDLookupListener::Impl mImpl;
};

TEST_F(AllocationTest, CountingSeesAnAllocation) {
    EXPECT_EQ(1u, allocationsOf([] {
                  void* volatile block =
                          malloc(16);  // volatile: the pair may not be optimised away
                  free(block);
              }));
}

TEST_F(AllocationTest, SystemUidLookupAllocatesNothing) {
    for (uint32_t uid : {0u, 7u, 1000u, 9999u}) {
        EXPECT_EQ(0u, lookupAllocations(uid)) << "uid " << uid;
    }
}

TEST_F(AllocationTest, RefusedUidLookupAllocatesNothing) {
    EXPECT_EQ(0u, lookupAllocations(20000));
    EXPECT_EQ(0u, lookupAllocations(4294967295u));
}

// The application path's allocations are the binder call's (parcels, the answer's strings) and
// the UTF-8 conversion of each name. The bound holds the count where it was measured, so a
// change that adds allocations to this path is noticed.
TEST_F(AllocationTest, ApplicationUidLookupStaysWithinItsMeasuredCount) {
    android::sp<FixedAnswerService> service = new FixedAnswerService();
    ASSERT_EQ(android::OK, morrowgate::sample::registerSampleService(service));
    mImpl.mGetAppInfo = std::make_shared<GetAppInfoForTA>();
    ASSERT_TRUE(mImpl.mGetAppInfo->Init());

    lookupAllocations(10000);  // the first call also pays for one-time set-up
    const size_t first = lookupAllocations(10000);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(first, lookupAllocations(10000)) << "the count must not change per lookup";
    }
    const size_t second = lookupAllocations(10000);
    EXPECT_LE(second, kApplicationLookupAllocations) << "measured " << second;
    RecordProperty("application_lookup_allocations", static_cast<int>(second));

    mImpl.mGetAppInfo.reset();
    EXPECT_EQ(android::OK, morrowgate::sample::removeSampleService());
}

}  // namespace
}  // namespace morrowgate::testing
