// Binder objects in parcels: their bytes and object table, the references a parcel holds, the
// proxy a reader gets, and the death of the process that owns a binder that crossed.
#include <binder/Binder.h>
#include <binder/IServiceManager.h>
#include <binder/Parcel.h>
#include <binder/ProcessState.h>
#include <binder/Stability.h>

#include <gtest/gtest.h>
#include <hostbinder/HostServiceManager.h>
#include <hostbinder/HostStability.h>

#include <string>

#include "DeathNoticeSupport.h"
#include "ParcelBytes.h"

namespace morrowgate::testing {
namespace {

using android::BAD_TYPE;
using android::BAD_VALUE;
using android::BBinder;
using android::DEAD_OBJECT;
using android::IBinder;
using android::INVALID_OPERATION;
using android::OK;
using android::Parcel;
using android::sp;
using android::status_t;
using android::String16;
using android::UNEXPECTED_NULL;
using android::wp;
namespace hostbinder = android::hostbinder;

// A flat_binder_object is 24 bytes; the binder's stability follows it.
constexpr size_t kObjectBytes = 24;
// "sb*" + 0x85 and "sh*" + 0x85, little-endian; flags FLAT_BINDER_FLAG_ACCEPTS_FDS with the
// minimum priority nice 19 (0x13).
const std::string kLocalObjectHead = "852a6273 13010000";
const std::string kProxyObjectHead = "852a6873 13010000";
const std::string kNullObject = "852a6273 13010000 00000000 00000000 00000000 00000000";

// The range must lie within the parcel's data, since |offset| and |length| go into iterator
// arithmetic unchecked.
std::string hexAt(const Parcel& parcel, size_t offset, size_t length) {
    const Bytes bytes = parcelBytes(parcel);
    return toHex(Bytes(bytes.begin() + offset, bytes.begin() + offset + length));
}

// Answers code 1 with 7 and code 2 with the binder it was sent.
class EchoService : public BBinder {
protected:
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override {
        if (code == FIRST_CALL_TRANSACTION) return reply->writeInt32(7);
        if (code == FIRST_CALL_TRANSACTION + 1) {
            sp<IBinder> binder;
            // A null binder in the request ends here with an error, because readStrongBinder,
            // unlike the nullable read, does not accept one.
            if (status_t err = data.readStrongBinder(&binder); err != OK) return err;
            return reply->writeStrongBinder(binder);
        }
        return BBinder::onTransact(code, data, reply, flags);
    }
};

// Look at |result| before using the return value: after a failed call the reply has no int to
// read, and readInt32 gives 0.
int32_t callSeven(const sp<IBinder>& binder, status_t* result) {
    Parcel data;
    Parcel reply;
    *result = binder->transact(IBinder::FIRST_CALL_TRANSACTION, data, &reply);
    return reply.readInt32();
}

TEST(BinderObjectTest, ObjectBytesAreAFlatObjectAndTheStabilityItTravelsWith) {
    sp<BBinder> unmarked = new BBinder();
    sp<BBinder> vintf = new BBinder();
    // Marked before it is written, because writing an unmarked binder settles its stability.
    android::internal::Stability::markVintf(vintf.get());
    Parcel parcel;
    ASSERT_EQ(OK, parcel.writeInt32(5));
    ASSERT_EQ(OK, parcel.writeStrongBinder(unmarked));
    ASSERT_EQ(OK, parcel.writeStrongBinder(nullptr));
    ASSERT_EQ(OK, parcel.writeStrongBinder(vintf));

    // Each binder takes 28 bytes, 24 for the object and 4 for its stability. After the leading int
    // the objects start at 4, 32 and 60, their stability words at 28, 56 and 84, and the parcel
    // ends at 88.
    const size_t step = kObjectBytes + 4;
    EXPECT_EQ(4 + 3 * step, parcel.dataSize());
    EXPECT_EQ(kLocalObjectHead, hexAt(parcel, 4, 8));
    // Writing an unmarked binder gives it the stability of this (system) build.
    EXPECT_EQ("0c000000", hexAt(parcel, 4 + kObjectBytes, 4));
    EXPECT_EQ(hostbinder::kStabilitySystem, hostbinder::stabilityOf(unmarked));
    EXPECT_EQ(kNullObject + " 00000000", hexAt(parcel, 4 + step, step));
    EXPECT_EQ("3f000000", hexAt(parcel, 4 + 2 * step + kObjectBytes, 4));
    // A null binder is not an object of the table.
    EXPECT_EQ(2u, parcel.objectsCount());
}

// The same binder is written twice, so the two reads show that a reader gets one shared proxy and
// not one per object. The mark set on the service must show on that proxy too.
TEST(BinderObjectTest, ReaderGetsOneProxyPerBinderWithItsStability) {
    sp<EchoService> service = new EchoService();
    android::internal::Stability::markVintf(service.get());
    Parcel parcel;
    ASSERT_EQ(OK, parcel.writeStrongBinder(service));
    ASSERT_EQ(OK, parcel.writeStrongBinder(service));
    ASSERT_EQ(OK, parcel.writeStrongBinder(nullptr));
    parcel.setDataPosition(0);

    sp<IBinder> first;
    sp<IBinder> second;
    ASSERT_EQ(OK, parcel.readStrongBinder(&first));
    ASSERT_EQ(OK, parcel.readStrongBinder(&second));
    EXPECT_NE(service.get(), first.get());
    EXPECT_EQ(nullptr, first->localBinder());
    EXPECT_EQ(first, second);
    EXPECT_EQ(hostbinder::kStabilityVintf, hostbinder::stabilityOf(first));
    status_t result;
    EXPECT_EQ(7, callSeven(first, &result));
    EXPECT_EQ(OK, result);

    // Kept so that the same null object can be read a second time, by the call that does not allow
    // null.
    const size_t nullAt = parcel.dataPosition();
    // Starts out non-null, so that the check below proves the read stored null and did not merely
    // leave the variable alone.
    sp<IBinder> none = service;
    EXPECT_EQ(OK, parcel.readNullableStrongBinder(&none));
    EXPECT_EQ(nullptr, none);
    parcel.setDataPosition(nullAt);
    EXPECT_EQ(UNEXPECTED_NULL, parcel.readStrongBinder(&none));
}

// A reader must not take bytes for a binder just because they look like one: the object has to be
// listed in the parcel's table. The first case holds all 28 bytes of a valid object, the second
// only 20, the third a lone int.
TEST(BinderObjectTest, OnlyObjectsOfTheTableAreRead) {
    Parcel written;
    ASSERT_EQ(OK, written.writeStrongBinder(new BBinder()));
    const Bytes bytes = parcelBytes(written);
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
            {"object bytes copied without the table", bytes},
            {"cut inside the object", Bytes(bytes.begin(), bytes.begin() + kObjectBytes - 4)},
            {"an int where the object should be", fromHex("05000000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parcel parcel;
        // setData takes bytes only, so the new parcel has no object table, even for bytes that
        // came from a real binder.
        ASSERT_EQ(OK, parcel.setData(c.bytes.data(), c.bytes.size()));
        sp<IBinder> binder;
        EXPECT_EQ(BAD_TYPE, parcel.readNullableStrongBinder(&binder));
        EXPECT_EQ(nullptr, binder);
        // A refused read must not move the position, or the reader would go on from the middle of
        // the data.
        EXPECT_EQ(0u, parcel.dataPosition());
    }
    // The proxy is object and table alike: its stability word is missing here.
    Parcel shortened;
    // Copies 24 of the 28 bytes: the whole object and its table entry, but not the stability word
    // after it. The read must fail although the object itself is valid.
    ASSERT_EQ(OK, shortened.appendFrom(&written, 0, kObjectBytes));
    shortened.setDataPosition(0);
    sp<IBinder> binder;
    EXPECT_NE(OK, shortened.readStrongBinder(&binder));
}

// A weak pointer watches the binder without keeping it alive, so promote() tells whether some
// parcel still holds a reference. The parcels let go one after the other, and the binder must die
// with the last.
TEST(BinderObjectTest, ParcelsHoldTheirBindersAndCopiesTakeReferencesOfTheirOwn) {
    wp<BBinder> watch;
    Parcel original;
    {
        sp<BBinder> binder = new BBinder();
        watch = binder;
        ASSERT_EQ(OK, original.writeInt32(1));
        ASSERT_EQ(OK, original.writeStrongBinder(binder));
    }
    // The block's own strong pointer is gone, so the parcel's reference is what keeps the binder
    // alive.
    EXPECT_NE(nullptr, watch.promote());

    Parcel copy;
    ASSERT_EQ(OK, copy.writeInt32(9));
    ASSERT_EQ(OK, copy.appendFrom(&original, 0, original.dataSize()));
    EXPECT_EQ(1u, copy.objectsCount());
    // The copy has an int of its own in front, so the object moves from offset 4 to offset 8. Its
    // bytes stay the same, but the copied table entry has to be shifted.
    EXPECT_EQ(hexAt(original, 4, kObjectBytes + 4), hexAt(copy, 8, kObjectBytes + 4));

    // A range that cuts the object copies no object.
    Parcel part;
    // Twelve bytes are the leading int and the first 8 of the object's 24.
    ASSERT_EQ(OK, part.appendFrom(&original, 0, 12));
    EXPECT_EQ(0u, part.objectsCount());

    original.freeData();
    // The original has let go of its reference, so the binder now lives on the one that appendFrom
    // took for the copy.
    EXPECT_NE(nullptr, watch.promote());
    // Shrinking the data drops the objects it cuts off.
    ASSERT_EQ(OK, copy.setDataSize(8));
    // The 8 bytes left are the two ints; the object began right after them.
    EXPECT_EQ(0u, copy.objectsCount());
    EXPECT_EQ(nullptr, watch.promote());
}

// Registers an EchoService and reaches it through the proxy that the service manager hands out, so
// that tests can pass binders through a real transaction in both directions.
class BinderProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        hostbinder::resetServiceManager();
        // Death notices are delivered on a binder thread; without the pool, waiting for one would
        // run into the timeout.
        android::ProcessState::self()->startThreadPool();
        ASSERT_EQ(OK, android::defaultServiceManager()->addService(kName, mService));
        mProxy = android::defaultServiceManager()->checkService(kName);
        ASSERT_NE(nullptr, mProxy);
    }
    void TearDown() override { hostbinder::resetServiceManager(); }

    // Sends |binder| to the service and returns what the service read, as its reply brings it.
    sp<IBinder> echo(const sp<IBinder>& binder) {
        // The checks are EXPECTs because an ASSERT can only be used in a function that returns
        // void. After a failure the caller gets null.
        Parcel data;
        Parcel reply;
        EXPECT_EQ(OK, data.writeStrongBinder(binder));
        EXPECT_EQ(OK, mProxy->transact(IBinder::FIRST_CALL_TRANSACTION + 1, data, &reply));
        sp<IBinder> read;
        EXPECT_EQ(OK, reply.readStrongBinder(&read));
        return read;
    }

    const String16 kName{"morrowgate.test.Echo"};
    sp<EchoService> mService = new EchoService();
    sp<IBinder> mProxy;
};

// Unlike a binder that was only written to a parcel, one that was also read back as a proxy
// outlives its strong pointers, the proxy and the parcel. A test must not count on its destructor
// running.
TEST(BinderObjectLifetimeTest, ABinderThatCrossedLivesForTheRestOfTheProcess) {
    wp<BBinder> watch;
    {
        sp<BBinder> binder = new BBinder();
        watch = binder;
        Parcel parcel;
        ASSERT_EQ(OK, parcel.writeStrongBinder(binder));
        parcel.setDataPosition(0);
        sp<IBinder> proxy;
        ASSERT_EQ(OK, parcel.readStrongBinder(&proxy));
    }
    EXPECT_NE(nullptr, watch.promote());
}

TEST_F(BinderProcessTest, BinderSentThereAndBackIsOneProxyOfItsProcess) {
    sp<EchoService> token = new EchoService();
    sp<IBinder> back = echo(token);
    ASSERT_NE(nullptr, back);
    EXPECT_NE(token.get(), back.get());
    // |back| is still held here, so a second trip has to find that proxy and not make another.
    EXPECT_EQ(back, echo(token));
    status_t result;
    EXPECT_EQ(7, callSeven(back, &result));
    EXPECT_EQ(OK, result);
}

TEST_F(BinderProcessTest, KillingTheOwnerOfACrossedBinderTellsItsRecipientsAndKeepsItDead) {
    sp<EchoService> token = new EchoService();
    sp<IBinder> proxy = echo(token);
    sp<RecordingRecipient> recipient = new RecordingRecipient();
    ASSERT_EQ(OK, proxy->linkToDeath(recipient));

    ASSERT_EQ(OK, hostbinder::killProcessOf(token));
    // The notice comes from another thread, so the test has to wait before it looks at the list.
    ASSERT_TRUE(recipient->waitForNotices(1));
    EXPECT_EQ(proxy.get(), recipient->notices()[0].who);
    EXPECT_FALSE(proxy->isBinderAlive());
    status_t result;
    callSeven(proxy, &result);
    EXPECT_EQ(DEAD_OBJECT, result);

    // Sent again, it is still the binder of a dead process.
    proxy.clear();
    // The old proxy was released first, so this shows that the death is remembered for the binder
    // itself and not just by a proxy someone still holds.
    sp<IBinder> again = echo(token);
    ASSERT_NE(nullptr, again);
    EXPECT_FALSE(again->isBinderAlive());
    // A late link is refused at once; no notice is queued for a death that has already happened.
    EXPECT_EQ(DEAD_OBJECT, again->linkToDeath(recipient));
    // The token object itself lives on in its own process.
    EXPECT_EQ(OK, token->pingBinder());
}

TEST_F(BinderProcessTest, ProxyCanBeKilledInsteadOfItsBinder) {
    sp<EchoService> token = new EchoService();
    sp<IBinder> proxy = echo(token);
    // Either end names the process to kill: given the proxy, the host finds the owner of the
    // binder behind it, and the token then comes back dead as well.
    ASSERT_EQ(OK, hostbinder::killProcessOf(proxy));
    EXPECT_FALSE(proxy->isBinderAlive());
    EXPECT_FALSE(echo(token)->isBinderAlive());
}

// Null is a bad argument, while a binder that belongs to no known process is an operation that
// cannot be carried out; the two codes keep these cases apart.
TEST(KillProcessOfTest, RefusesWhatNoProcessOfThisHostOwns) {
    class ForeignRemote : public BBinder {
    public:
        // Claims not to be local although it is no proxy of this host either, so there is no owner
        // to be found.
        BBinder* localBinder() override { return nullptr; }
    };
    EXPECT_EQ(BAD_VALUE, hostbinder::killProcessOf(nullptr));
    EXPECT_EQ(INVALID_OPERATION, hostbinder::killProcessOf(new ForeignRemote()));
}

TEST(StabilityMarkTest, ServiceManagersProxyCarriesTheServicesMark) {
    hostbinder::resetServiceManager();
    sp<BBinder> vintf = new BBinder();
    android::internal::Stability::markVintf(vintf.get());
    sp<BBinder> unmarked = new BBinder();
    auto sm = android::defaultServiceManager();
    ASSERT_EQ(OK, sm->addService(String16("morrowgate.test.Vintf"), vintf));
    ASSERT_EQ(OK, sm->addService(String16("morrowgate.test.Unmarked"), unmarked));
    EXPECT_EQ(hostbinder::kStabilityVintf,
              hostbinder::stabilityOf(sm->checkService(String16("morrowgate.test.Vintf"))));
    // A service that declared nothing comes out with the system level, the same one that writing
    // an unmarked binder to a parcel gives it.
    EXPECT_EQ(hostbinder::kStabilitySystem,
              hostbinder::stabilityOf(sm->checkService(String16("morrowgate.test.Unmarked"))));
    hostbinder::resetServiceManager();
}

}  // namespace
}  // namespace morrowgate::testing
