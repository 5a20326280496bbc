// Binder objects in their own process: BBinder's defaults, BpRefBase's hold on its remote,
// IInterface::asBinder, attached objects and stability marks.
#include <binder/Binder.h>
#include <binder/IInterface.h>
#include <binder/Parcel.h>
#include <binder/Stability.h>

#include <gtest/gtest.h>
#include <hostbinder/HostStability.h>
#include <unistd.h>

#include <vector>

#include "ParcelBytes.h"

namespace morrowgate::testing {
namespace {

using android::BBinder;
using android::IBinder;
using android::OK;
using android::Parcel;
using android::sp;
using android::status_t;
using android::String16;
using android::wp;

// Records what reaches onTransact; answers code 1 by echoing one int32 plus one.
class EchoBinder : public BBinder {
public:
    const String16& getInterfaceDescriptor() const override { return mDescriptor; }

    // Names the base class outright, which bypasses the override below: the default answer can be
    // seen alone, and |calls| does not change.
    status_t callOnTransact(uint32_t code, const Parcel& data, Parcel* reply) {
        return BBinder::onTransact(code, data, reply, 0);
    }

    // Stays at SIZE_MAX until a call arrives, so a recorded 0 really means that the data had been
    // rewound.
    size_t positionSeen = SIZE_MAX;
    int calls = 0;

protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override {
        // Counted ahead of the dispatch, so codes handed on to BBinder are included.
        ++calls;
        positionSeen = data.dataPosition();
        if (code == FIRST_CALL_TRANSACTION) {
            return reply->writeInt32(data.readInt32() + 1);
        }
        return BBinder::onTransact(code, data, reply, flags);
    }

private:
    const String16 mDescriptor{"test.IEcho"};
};

// Each row gives a code, the expected status and reply bytes, and whether onTransact is reached.
// That last column shows which codes transact() settles by itself, such as ping, and which a
// subclass can intercept.
TEST(BBinderTest, TransactAnswersItsOwnCodesAndPassesTheRestToOnTransact) {
    struct Case {
        const char* name;
        uint32_t code;
        status_t result;
        const char* reply;
        bool reachesOnTransact;
    };
    // The interface reply is the descriptor "test.IEcho" as a String16: the length 10 (0a), 20
    // bytes of UTF-16 text and a terminator padded to 4 bytes, 28 in all.
    const std::vector<Case> cases = {
            {"ping", IBinder::PING_TRANSACTION, OK, "", false},
            {"interface", IBinder::INTERFACE_TRANSACTION, OK,
             "0a000000 74006500 73007400 2e004900 45006300 68006f00 00000000", true},
            {"sysprops", IBinder::SYSPROPS_TRANSACTION, OK, "", true},
            {"unknown call", IBinder::FIRST_CALL_TRANSACTION + 1, android::UNKNOWN_TRANSACTION, "",
             true},
            {"last call code", IBinder::LAST_CALL_TRANSACTION, android::UNKNOWN_TRANSACTION, "",
             true},
            // File descriptors and binder objects do not travel in this host's parcels.
            {"dump", IBinder::DUMP_TRANSACTION, android::INVALID_OPERATION, "", true},
            {"shell command", IBinder::SHELL_COMMAND_TRANSACTION, android::INVALID_OPERATION, "",
             true},
            {"extension", IBinder::EXTENSION_TRANSACTION, android::INVALID_OPERATION, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new binder for each row starts |calls| at 0, so the comparison with 1 below concerns
        // this one transaction.
        sp<EchoBinder> binder = new EchoBinder();
        Parcel data;
        Parcel reply;
        EXPECT_EQ(c.result, binder->transact(c.code, data, &reply));
        // The expected text goes through fromHex and toHex as well, so its spacing need not match
        // the output of toHex.
        EXPECT_EQ(toHex(fromHex(c.reply)), toHex(parcelBytes(reply)));
        EXPECT_EQ(c.reachesOnTransact, binder->calls == 1);
    }
}

TEST(BBinderTest, DebugPidTransactionAnswersThisProcess) {
    sp<EchoBinder> binder = new EchoBinder();
    Parcel data;
    Parcel reply;
    ASSERT_EQ(OK, binder->transact(IBinder::DEBUG_PID_TRANSACTION, data, &reply));
    EXPECT_EQ(getpid(), reply.readInt32());
}

// Both refused codes have to write an answer and so cannot do without a parcel for it. Ping
// answers by its status alone.
TEST(BBinderTest, CodesThatNeedAReplyFailWithoutOne) {
    sp<EchoBinder> binder = new EchoBinder();
    Parcel data;
    EXPECT_EQ(android::BAD_VALUE, binder->transact(IBinder::INTERFACE_TRANSACTION, data, nullptr));
    EXPECT_EQ(android::BAD_VALUE, binder->transact(IBinder::DEBUG_PID_TRANSACTION, data, nullptr));
    EXPECT_EQ(OK, binder->transact(IBinder::PING_TRANSACTION, data, nullptr));
}

// Ping is answered in transact() before onTransact is asked, so the default onTransact treats the
// code as unknown.
TEST(BBinderTest, DefaultOnTransactDoesNotAnswerPing) {
    sp<EchoBinder> binder = new EchoBinder();
    Parcel data;
    Parcel reply;
    EXPECT_EQ(android::UNKNOWN_TRANSACTION,
              binder->callOnTransact(IBinder::PING_TRANSACTION, data, &reply));
}

// Writing 41 leaves the data position at 4. The binder must still see 0, or it would read past the
// int, and the caller must be able to read the 42 without rewinding the reply.
TEST(BBinderTest, TransactRewindsDataBeforeAndReplyAfter) {
    sp<EchoBinder> binder = new EchoBinder();
    Parcel data;
    ASSERT_EQ(OK, data.writeInt32(41));
    ASSERT_EQ(4u, data.dataPosition());
    Parcel reply;
    ASSERT_EQ(OK, binder->transact(IBinder::FIRST_CALL_TRANSACTION, data, &reply));
    EXPECT_EQ(0u, binder->positionSeen);
    EXPECT_EQ(0u, reply.dataPosition());
    EXPECT_EQ(42, reply.readInt32());
}

TEST(BBinderTest, LocalBinderIsAliveAndItself) {
    sp<EchoBinder> binder = new EchoBinder();
    EXPECT_TRUE(binder->isBinderAlive());
    EXPECT_EQ(OK, binder->pingBinder());
    EXPECT_EQ(binder.get(), binder->localBinder());
    EXPECT_EQ(nullptr, binder->remoteBinder());
    // Null even for the binder's own descriptor: a plain BBinder implements no interface, and
    // EchoBinder does not override the query.
    EXPECT_EQ(nullptr, binder->queryLocalInterface(String16("test.IEcho")));
    // A local binder lives in the same process as its caller, so there is no death to be told
    // about.
    EXPECT_EQ(android::INVALID_OPERATION, binder->linkToDeath(nullptr));

    sp<BBinder> plain = new BBinder();
    EXPECT_EQ(0u, plain->getInterfaceDescriptor().size());
}

struct Cleanup {
    int runs = 0;
    const void* id = nullptr;
    void* object = nullptr;
    void* cookie = nullptr;

    // Static, because a cleanup function is a plain function pointer. The object that records the
    // call therefore arrives as the cookie, which must point to a Cleanup.
    static void run(const void* id, void* object, void* cookie) {
        Cleanup* self = static_cast<Cleanup*>(cookie);
        ++self->runs;
        self->id = id;
        self->object = object;
        self->cookie = cookie;
    }
};

// Only the addresses of the ints matter, as keys and as objects. Key A stays attached until the
// binder is destroyed, and key B is detached before that.
TEST(BBinderTest, AttachedObjectsAreFoundAndCleanedUpWithTheBinder) {
    int keyA = 0;
    int keyB = 0;
    int objectA = 0;
    int objectB = 0;
    Cleanup cleanupA;
    Cleanup cleanupB;
    {
        sp<BBinder> binder = new BBinder();
        EXPECT_EQ(nullptr, binder->findObject(&keyA));
        binder->attachObject(&keyA, &objectA, &cleanupA, &Cleanup::run);
        binder->attachObject(&keyB, &objectB, &cleanupB, &Cleanup::run);
        EXPECT_EQ(&objectA, binder->findObject(&keyA));
        binder->detachObject(&keyB);
        EXPECT_EQ(nullptr, binder->findObject(&keyB));
    }
    // Checked after the block, since the cleanup runs when the binder is destroyed, and must run
    // exactly once.
    EXPECT_EQ(1, cleanupA.runs);
    EXPECT_EQ(&keyA, cleanupA.id);
    EXPECT_EQ(&objectA, cleanupA.object);
    EXPECT_EQ(&cleanupA, cleanupA.cookie);
    EXPECT_EQ(0, cleanupB.runs);  // detaching does not clean up
}

class TestProxy : public android::BpRefBase {
public:
    explicit TestProxy(const sp<IBinder>& remote) : BpRefBase(remote) {}
    // remote() is protected in BpRefBase; this makes it visible to the test.
    IBinder* remoteBinder() { return remote(); }
};

// The inner block drops the test's own strong pointer, so from there on only the proxy can keep
// the remote alive. Once the proxy goes too, the weak pointer must no longer promote.
TEST(BpRefBaseTest, HoldsItsRemoteUntilDestroyed) {
    wp<BBinder> watch;
    {
        sp<TestProxy> proxy;
        {
            sp<BBinder> remote = new BBinder();
            watch = remote;
            proxy = new TestProxy(remote);
            EXPECT_EQ(remote.get(), proxy->remoteBinder());
        }
        EXPECT_NE(nullptr, watch.promote());
    }
    EXPECT_EQ(nullptr, watch.promote());
}

class IDemo : public android::IInterface {
public:
    explicit IDemo(IBinder* binder) : mBinder(binder) {}

protected:
    IBinder* onAsBinder() override { return mBinder; }

private:
    // A raw pointer that holds no reference, so whoever creates an IDemo must keep the binder
    // alive for as long as it is used.
    IBinder* mBinder;
};

TEST(IInterfaceTest, AsBinderGivesWhatTheInterfaceNames) {
    sp<BBinder> binder = new BBinder();
    sp<IDemo> demo = new IDemo(binder.get());
    EXPECT_EQ(binder, android::IInterface::asBinder(demo));
    EXPECT_EQ(binder, android::IInterface::asBinder(demo.get()));
    EXPECT_EQ(nullptr, android::IInterface::asBinder(sp<android::IInterface>()));
    // The cast picks the raw pointer overload; a bare nullptr would fit the sp overload as well.
    EXPECT_EQ(nullptr, android::IInterface::asBinder(static_cast<android::IInterface*>(nullptr)));
}

TEST(StabilityTest, CompilationUnitMarkIsRecordedOnTheBinder) {
    sp<BBinder> binder = new BBinder();
    // A new binder carries no level until something marks it or sends it, and a null binder reads
    // as undeclared too.
    EXPECT_EQ(android::hostbinder::kStabilityUndeclared, android::hostbinder::stabilityOf(binder));
    android::internal::Stability::markCompilationUnit(binder.get());
    EXPECT_EQ(android::hostbinder::kStabilitySystem, android::hostbinder::stabilityOf(binder));
    // Marking again with the same level is allowed.
    android::internal::Stability::markCompilationUnit(binder.get());
    EXPECT_EQ(android::hostbinder::kStabilitySystem, android::hostbinder::stabilityOf(binder));
    EXPECT_EQ(android::hostbinder::kStabilityUndeclared, android::hostbinder::stabilityOf(nullptr));
}

}  // namespace
}  // namespace morrowgate::testing
