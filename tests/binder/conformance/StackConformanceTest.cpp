// The host stand-in held to the genuine stack: the behaviours of libbinder that the project's
// tests rely on, each case with one expected outcome, run on both. On the host this builds
// against host/binder (binder_stack_conformance_test, with HostStack.cpp); in the guest against
// Android 11's libbinder over the binder driver (tests/genuine, with GenuineStack.cpp). Every
// expected byte is written here from the platform's wire format, not read from either stack.
//
// Not held here, and why:
//  - The thread pool's size: a genuine process that joins its pool without starting it serves
//    on that one thread, so a call that blocks holds every other call (the guest suite shows it
//    with the HAL). The stand-in runs each call on its caller's thread whatever the pool, and
//    says so (HostProcessState.h); what both share is that notices come on a pool thread.
//  - A user transaction refused for its binder's stability (BAD_TYPE): it takes a vendor-built
//    libbinder, and the guest builds the system one only. Marks and their refusal on the wire
//    are held below.
//  - getService's wait: API 30's polls for about 5 s before it gives up, the stand-in's not at
//    all; both give null for a name that stays absent, which is the outcome held.
//  - The VINTF declaration of a VINTF-stable binder's name: the guest's servicemanager is the
//    vendor variant, without libvintf, which checks no manifest when such a binder is added
//    and answers isDeclared from none; the stand-in checks none either.
//  - Which object a parcel read in the process that wrote it gives: the genuine stack gives the
//    local binder back, the stand-in the proxy of the binder's process, since it counts every
//    binder that crosses as a process of its own; both give one that is not null.
#include <binder/Binder.h>
#include <binder/IServiceManager.h>
#include <binder/Parcel.h>
#include <binder/ProcessState.h>
#include <binder/Stability.h>
#include <binder/Status.h>
#include <gtest/gtest.h>
#include <utils/String16.h>

#include <android/os/BnServiceCallback.h>
#include <android/os/IServiceManager.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Hex.h"
#include "ParcelBytes.h"
#include "ProbeService.h"
#include "StackSeam.h"
#include "morrowgate/hosttest/IProbeService.h"

namespace morrowgate::testing::stack {
namespace {

using android::IBinder;
using android::OK;
using android::Parcel;
using android::sp;
using android::String16;
using android::binder::Status;
using namespace std::chrono_literals;

// Long enough for a notice in the emulated guest; a case that waits this long has failed.
constexpr auto kNoticeTimeout = 20s;

class StackConformance : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Notices reach a process only on its pool's threads, on both stacks.
        android::ProcessState::self()->startThreadPool();
    }

    // A name of this test's own, so that no test finds another's peer.
    static std::string peerName(const char* what) {
        return std::string("morrowgate.conformance.") +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + "." + what;
    }

    static sp<IBinder> checkService(const std::string& name) {
        return android::defaultServiceManager()->checkService(String16(name.c_str()));
    }
};

// ---- On the wire, in one process ----

TEST_F(StackConformance, InterfaceTokenIsPolicyWorkSourceSystemHeaderAndDescriptor) {
    Parcel parcel;
    ASSERT_EQ(OK, parcel.writeInterfaceToken(String16("a.b")));
    EXPECT_EQ("00000080 ffffffff 54535953 03000000 61002e00 62000000", toHex(parcelBytes(parcel)));
    parcel.setDataPosition(0);
    EXPECT_TRUE(parcel.enforceInterface(String16("a.b")));
    parcel.setDataPosition(0);
    EXPECT_FALSE(parcel.enforceInterface(String16("a.c")));
}

TEST_F(StackConformance, StatusesAsTheyCross) {
    struct Case {
        const char* name;
        Status status;
        const char* hex;
    } cases[] = {
            {"ok", Status::ok(), "00000000"},
            {"service-specific 42", Status::fromServiceSpecificError(42),
             "f8ffffff 00000000 00000000 00000000 2a000000"},
            {"illegal argument with a message",
             Status::fromExceptionCode(Status::EX_ILLEGAL_ARGUMENT, "bad"),
             "fdffffff 03000000 62006100 64000000 00000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parcel parcel;
        ASSERT_EQ(OK, c.status.writeToParcel(&parcel));
        EXPECT_EQ(c.hex, toHex(parcelBytes(parcel)));
        parcel.setDataPosition(0);
        Status read;
        ASSERT_EQ(OK, read.readFromParcel(parcel));
        EXPECT_EQ(c.status.exceptionCode(), read.exceptionCode());
        EXPECT_EQ(c.status.serviceSpecificErrorCode(), read.serviceSpecificErrorCode());
        EXPECT_EQ(std::string(c.status.exceptionMessage().string()),
                  std::string(read.exceptionMessage().string()));
    }
}

// A local binder's object: type BINDER_TYPE_BINDER, flags (minimum priority 19, FDs accepted),
// binder and cookie (addresses), then the stability word.
constexpr size_t kObjectBytes = 24;

TEST_F(StackConformance, BinderObjectsCarryTheirStabilityMark) {
    sp<IBinder> unmarked = new android::BBinder();
    sp<IBinder> vintf = new android::BBinder();
    android::internal::Stability::markVintf(vintf.get());
    struct Case {
        const char* name;
        sp<IBinder> binder;
        const char* stability;
    } cases[] = {
            {"unmarked: marked system as it is written", unmarked, "0c000000"},
            {"marked VINTF", vintf, "3f000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parcel parcel;
        ASSERT_EQ(OK, parcel.writeStrongBinder(c.binder));
        const Bytes bytes = parcelBytes(parcel);
        ASSERT_EQ(kObjectBytes + 4, bytes.size());
        EXPECT_EQ("852a6273 13010000", toHex(Bytes(bytes.begin(), bytes.begin() + 8)));
        EXPECT_EQ(c.stability, toHex(Bytes(bytes.begin() + kObjectBytes, bytes.end())));
        parcel.setDataPosition(0);
        sp<IBinder> read;
        EXPECT_EQ(OK, parcel.readStrongBinder(&read));
        EXPECT_NE(nullptr, read);
    }
}

TEST_F(StackConformance, AMarkTheBinderDoesNotHaveIsRefusedOnRead) {
    sp<IBinder> binder = new android::BBinder();
    Parcel parcel;
    ASSERT_EQ(OK, parcel.writeStrongBinder(binder));  // marked system as it is written
    parcel.setDataPosition(kObjectBytes);
    ASSERT_EQ(OK, parcel.writeInt32(0b111111));  // claims VINTF
    parcel.setDataPosition(0);
    sp<IBinder> read;
    EXPECT_EQ(android::BAD_TYPE, parcel.readStrongBinder(&read));
    EXPECT_EQ(nullptr, read);
}

// ---- Across processes: the service manager, calls, notices, deaths ----

TEST_F(StackConformance, AnAbsentNameIsNotFound) {
    const std::string name = peerName("absent");
    EXPECT_EQ(nullptr, checkService(name));
    EXPECT_EQ(nullptr, android::defaultServiceManager()->getService(String16(name.c_str())));
}

TEST_F(StackConformance, AServiceOfAnotherProcessIsAProxyThatCarriesItsCalls) {
    const std::string name = peerName("probe");
    auto peer = startPeer(name);
    ASSERT_NE(nullptr, peer);
    sp<IBinder> binder = checkService(name);
    ASSERT_NE(nullptr, binder);
    EXPECT_EQ(nullptr, binder->localBinder());
    EXPECT_EQ(binder, android::defaultServiceManager()->getService(String16(name.c_str())));
    EXPECT_EQ(OK, binder->pingBinder());

    sp<hosttest::IProbeService> probe = android::interface_cast<hosttest::IProbeService>(binder);
    std::vector<String16> names;
    std::vector<uint8_t> bytes;
    bool ok = false;
    Status answered = probe->request(0x01020304, &names, &bytes, &ok);
    ASSERT_TRUE(answered.isOk()) << answered.toString8().string();
    EXPECT_TRUE(ok);
    ASSERT_EQ(1u, names.size());
    EXPECT_EQ(String16(kProbeName), names[0]);
    EXPECT_EQ((std::vector<uint8_t>{4, 3, 2, 1}), bytes);

    Status refused = probe->request(-42, &names, &bytes, &ok);
    EXPECT_EQ(Status::EX_SERVICE_SPECIFIC, refused.exceptionCode());
    EXPECT_EQ(42, refused.serviceSpecificErrorCode());
}

TEST_F(StackConformance, ACallTheStubRefusesComesBackAsItsStatusCode) {
    const std::string name = peerName("probe");
    auto peer = startPeer(name);
    ASSERT_NE(nullptr, peer);
    sp<IBinder> binder = checkService(name);
    ASSERT_NE(nullptr, binder);
    struct Case {
        const char* name;
        uint32_t code;
        const char* token;
        android::status_t status;
    } cases[] = {
            {"another interface's token", IBinder::FIRST_CALL_TRANSACTION, "morrowgate.Other",
             android::BAD_TYPE},
            {"a code the interface lacks", IBinder::FIRST_CALL_TRANSACTION + 7,
             "morrowgate.hosttest.IProbeService", android::UNKNOWN_TRANSACTION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parcel data;
        Parcel reply;
        ASSERT_EQ(OK, data.writeInterfaceToken(String16(c.token)));
        ASSERT_EQ(OK, data.writeInt32(1));
        EXPECT_EQ(c.status, binder->transact(c.code, data, &reply));
    }
}

class RegistrationNotices : public android::os::BnServiceCallback {
public:
    android::binder::Status onRegistration(const std::string& name,
                                           const sp<IBinder>& binder) override {
        std::lock_guard<std::mutex> guard(mLock);
        mNames.push_back(name);
        mBinders.push_back(binder);
        mChanged.notify_all();
        return android::binder::Status::ok();
    }
    bool waitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mLock);
        return mChanged.wait_for(lock, kNoticeTimeout, [&] { return mNames.size() >= count; });
    }
    std::vector<std::string> names() {
        std::lock_guard<std::mutex> guard(mLock);
        return mNames;
    }
    sp<IBinder> binder(size_t i) {
        std::lock_guard<std::mutex> guard(mLock);
        return mBinders.at(i);
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<std::string> mNames;
    std::vector<sp<IBinder>> mBinders;
};

sp<android::os::IServiceManager> aidlServiceManager() {
    return android::interface_cast<android::os::IServiceManager>(
            android::IInterface::asBinder(android::defaultServiceManager()));
}

TEST_F(StackConformance, RegistrationNoticesComeForLaterAndEarlierRegistrations) {
    const std::string late = peerName("late");
    sp<RegistrationNotices> notices = new RegistrationNotices();
    ASSERT_TRUE(aidlServiceManager()->registerForNotifications(late, notices).isOk());
    auto latePeer = startPeer(late);
    ASSERT_NE(nullptr, latePeer);
    ASSERT_TRUE(notices->waitFor(1)) << "no notice of a registration made after asking";
    EXPECT_EQ(std::vector<std::string>{late}, notices->names());
    EXPECT_EQ(checkService(late), notices->binder(0));
    EXPECT_TRUE(aidlServiceManager()->unregisterForNotifications(late, notices).isOk());

    const std::string early = peerName("early");
    auto earlyPeer = startPeer(early);
    ASSERT_NE(nullptr, earlyPeer);
    sp<RegistrationNotices> atOnce = new RegistrationNotices();
    ASSERT_TRUE(aidlServiceManager()->registerForNotifications(early, atOnce).isOk());
    ASSERT_TRUE(atOnce->waitFor(1)) << "no notice of the registration there already";
    EXPECT_EQ(std::vector<std::string>{early}, atOnce->names());
    EXPECT_TRUE(aidlServiceManager()->unregisterForNotifications(early, atOnce).isOk());
}

class DeathNotices : public IBinder::DeathRecipient {
public:
    void binderDied(const android::wp<IBinder>& who) override {
        std::lock_guard<std::mutex> guard(mLock);
        mWho.push_back(who.unsafe_get());
        mThreads.push_back(std::this_thread::get_id());
        mChanged.notify_all();
    }
    bool waitForOne() {
        std::unique_lock<std::mutex> lock(mLock);
        return mChanged.wait_for(lock, kNoticeTimeout, [&] { return !mWho.empty(); });
    }
    std::vector<IBinder*> who() {
        std::lock_guard<std::mutex> guard(mLock);
        return mWho;
    }
    std::vector<std::thread::id> threads() {
        std::lock_guard<std::mutex> guard(mLock);
        return mThreads;
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<IBinder*> mWho;
    std::vector<std::thread::id> mThreads;
};

TEST_F(StackConformance, ADeathIsToldOnceOnAPoolThreadAndTheProxyStaysDead) {
    const std::string name = peerName("dying");
    auto peer = startPeer(name);
    ASSERT_NE(nullptr, peer);
    sp<IBinder> binder = checkService(name);
    ASSERT_NE(nullptr, binder);
    sp<DeathNotices> notices = new DeathNotices();
    ASSERT_EQ(OK, binder->linkToDeath(notices));
    sp<IBinder> local = new android::BBinder();
    EXPECT_EQ(android::INVALID_OPERATION, local->linkToDeath(notices));

    peer->kill();
    ASSERT_TRUE(notices->waitForOne()) << "no death notice";
    EXPECT_EQ(std::vector<IBinder*>{binder.get()}, notices->who());
    EXPECT_NE(std::this_thread::get_id(), notices->threads().at(0));

    EXPECT_EQ(android::DEAD_OBJECT, binder->pingBinder());
    Parcel data;
    Parcel reply;
    EXPECT_EQ(android::DEAD_OBJECT,
              binder->transact(IBinder::FIRST_CALL_TRANSACTION, data, &reply));
    EXPECT_EQ(android::DEAD_OBJECT, binder->linkToDeath(new DeathNotices()));
    EXPECT_EQ(1u, notices->who().size()) << "told more than once";
}

}  // namespace
}  // namespace morrowgate::testing::stack
