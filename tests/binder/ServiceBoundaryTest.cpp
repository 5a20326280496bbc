// The service manager and the process boundary: a registered service is reached only through a
// proxy that carries bytes, and dies, disappears and runs calls concurrently as a service in
// another process would.
#include <binder/Binder.h>
#include <binder/IServiceManager.h>
#include <binder/Parcel.h>

#include <gtest/gtest.h>
#include <hostbinder/HostServiceManager.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Gate.h"
#include "ParcelBytes.h"

namespace morrowgate::testing {
namespace {

using android::BBinder;
using android::IBinder;
using android::IServiceManager;
using android::OK;
using android::Parcel;
using android::sp;
using android::status_t;
using android::String16;
using android::wp;

// At namespace scope, so the captureless handler in ServiceDyingDuringACallFailsThatCall can name
// it too.
const String16 kName("morrowgate.test.Service");

// Generous: only a broken build waits this long.
constexpr auto kFailureGuard = std::chrono::seconds(20);

using Handler = std::function<status_t(uint32_t code, const Parcel& data, Parcel* reply)>;

// A service whose answers each test supplies as a handler. The mutex covers the query counter
// alone, because calls may arrive on several threads at once. A handler has to guard whatever
// state of its own those threads share, and what it captures by reference must outlive the calls.
class TestService : public BBinder {
public:
    explicit TestService(Handler handler) : mHandler(std::move(handler)) {}
    const String16& getInterfaceDescriptor() const override { return mDescriptor; }

    int interfaceQueries() const {
        std::lock_guard<std::mutex> guard(mLock);
        return mInterfaceQueries;
    }

protected:
    // Codes in the user range, from FIRST_CALL_TRANSACTION to LAST_CALL_TRANSACTION, go to the
    // handler. INTERFACE_TRANSACTION lies outside that range, so it is counted and then still
    // reaches BBinder, which answers it with getInterfaceDescriptor().
    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) override {
        if (code == INTERFACE_TRANSACTION) {
            std::lock_guard<std::mutex> guard(mLock);
            ++mInterfaceQueries;
        }
        if (code >= FIRST_CALL_TRANSACTION && code <= LAST_CALL_TRANSACTION) {
            // Runs with mLock released. Under the lock, calls would enter the handler one at a
            // time, and the tests that gather several calls at a gate would time out.
            return mHandler(code, data, reply);
        }
        return BBinder::onTransact(code, data, reply, flags);
    }

private:
    const String16 mDescriptor{"morrowgate.test.IService"};
    const Handler mHandler;
    mutable std::mutex mLock;
    int mInterfaceQueries = 0;
};

// Answers code 1 with the int32 it got, plus one.
status_t increment(uint32_t, const Parcel& data, Parcel* reply) {
    // The code is ignored, so any user code gets the same answer: 41 comes back as 42.
    return reply->writeInt32(data.readInt32() + 1);
}

class ServiceBoundaryTest : public ::testing::Test {
protected:
    // Tests share one process-wide service manager and mostly the same name, so each starts from
    // an empty one.
    void SetUp() override { android::hostbinder::resetServiceManager(); }
    // By now the test body's locals are gone, and a handler still registered may refer to them.
    // The reset takes such services out before anything can look them up again.
    void TearDown() override { android::hostbinder::resetServiceManager(); }

    // Obtained when the fixture is built, before SetUp resets the manager. The same object goes on
    // being used after resets, here and in the reset tests.
    sp<IServiceManager> sm = android::defaultServiceManager();
};

// Sends one int32 and reads one back. On failure |*result| keeps its old value, so callers set it
// beforehand and check the status first.
status_t callIncrement(const sp<IBinder>& binder, int32_t value, int32_t* result) {
    Parcel data;
    Parcel reply;
    data.writeInt32(value);
    status_t err = binder->transact(IBinder::FIRST_CALL_TRANSACTION, data, &reply);
    if (err == OK) *result = reply.readInt32();
    return err;
}

TEST_F(ServiceBoundaryTest, ClientsGetAProxyNotTheServiceObject) {
    sp<TestService> service = new TestService(increment);
    ASSERT_EQ(OK, sm->addService(kName, service));

    sp<IBinder> proxy = sm->getService(kName);
    ASSERT_NE(nullptr, proxy);
    EXPECT_NE(service.get(), proxy.get());
    EXPECT_EQ(nullptr, proxy->localBinder());
    // A null answer here is what makes interface_cast wrap the binder in a proxy class instead of
    // calling the service object directly.
    EXPECT_EQ(nullptr, proxy->queryLocalInterface(String16("morrowgate.test.IService")));
    EXPECT_TRUE(proxy->isBinderAlive());
    EXPECT_EQ(OK, proxy->pingBinder());
    // One proxy per service while a client holds it, as a device's process keeps one.
    EXPECT_EQ(proxy, sm->getService(kName));
    EXPECT_EQ(proxy, sm->checkService(kName));

    int32_t result = 0;
    EXPECT_EQ(OK, callIncrement(proxy, 41, &result));
    EXPECT_EQ(42, result);
}

TEST_F(ServiceBoundaryTest, DescriptorIsAskedOfTheServiceOnceAndRemembered) {
    sp<TestService> service = new TestService(increment);
    ASSERT_EQ(OK, sm->addService(kName, service));
    sp<IBinder> proxy = sm->getService(kName);
    EXPECT_EQ(String16("morrowgate.test.IService"), proxy->getInterfaceDescriptor());
    EXPECT_EQ(String16("morrowgate.test.IService"), proxy->getInterfaceDescriptor());
    // The count covers registration, lookup and both descriptor calls. The first call asks the
    // service through INTERFACE_TRANSACTION; the second has to be answered from what the proxy
    // kept, or this would be 2.
    EXPECT_EQ(1, service->interfaceQueries());
}

TEST_F(ServiceBoundaryTest, UnknownNamesGiveNull) {
    EXPECT_EQ(nullptr, sm->getService(kName));
    EXPECT_EQ(nullptr, sm->checkService(kName));
}

TEST_F(ServiceBoundaryTest, AddServiceRefusesNullBindersAndInvalidNames) {
    EXPECT_EQ(android::BAD_VALUE, sm->addService(kName, nullptr));
    sp<TestService> service = new TestService(increment);
    // The 128-character name is one too long: the same letter 127 times is accepted below, which
    // pins the limit from both sides.
    for (const String16& name : {String16(""), String16("has space"), String16("semi;colon"),
                                 String16(std::string(128, 'a').c_str())}) {
        SCOPED_TRACE(android::String8(name).string());
        EXPECT_EQ(android::BAD_VALUE, sm->addService(name, service));
        // A refusal must not leave the service registered under the refused name.
        EXPECT_EQ(nullptr, sm->getService(name));
    }
    EXPECT_EQ(OK, sm->addService(String16(std::string(127, 'a').c_str()), service));
    EXPECT_EQ(OK, sm->addService(String16("a-b_c/d.e9"), service));
}

TEST_F(ServiceBoundaryTest, OnlyBytesCrossInEitherDirection) {
    // Kept for comparing addresses after the call, not for reading through: the parcels the
    // handler saw need not exist by then.
    const Parcel* serviceData = nullptr;
    Parcel* serviceReply = nullptr;
    Bytes bytesSeen;
    // A value no real position has, so the 0 expected below also shows that the handler ran.
    size_t positionSeen = SIZE_MAX;
    sp<TestService> service =
            new TestService([&](uint32_t, const Parcel& data, Parcel* reply) -> status_t {
                serviceData = &data;
                serviceReply = reply;
                // Copied inside the handler, before the junk is written over the same parcel.
                bytesSeen = parcelBytes(data);
                positionSeen = data.dataPosition();
                // The service scribbles on what it was given; the client must not see it.
                const uint8_t junk[] = {0xde, 0xad, 0xbe, 0xef};
                const_cast<Parcel&>(data).setData(junk, sizeof(junk));
                return reply->writeInt32(7);
            });
    ASSERT_EQ(OK, sm->addService(kName, service));
    sp<IBinder> proxy = sm->getService(kName);

    Parcel data;
    ASSERT_EQ(OK, data.writeInt32(1));
    ASSERT_EQ(OK, data.writeInt32(2));
    // Past the first int32. The service must still receive all 8 bytes and start at 0, while the
    // client's own position stays at 4.
    data.setDataPosition(4);
    Parcel reply;
    // Two values, 8 bytes, against the 4 the service writes. If the answer were merely written
    // over the start, the 98 would be left behind it.
    ASSERT_EQ(OK, reply.writeInt32(99));
    ASSERT_EQ(OK, reply.writeInt32(98));
    ASSERT_EQ(OK, proxy->transact(IBinder::FIRST_CALL_TRANSACTION, data, &reply));

    EXPECT_NE(&data, serviceData);
    EXPECT_NE(&reply, serviceReply);
    EXPECT_EQ("01000000 02000000", toHex(bytesSeen));
    EXPECT_EQ(0u, positionSeen);
    EXPECT_EQ("01000000 02000000", toHex(parcelBytes(data)));
    EXPECT_EQ(4u, data.dataPosition());
    // The reply is replaced by the service's, read from its start.
    EXPECT_EQ("07000000", toHex(parcelBytes(reply)));
    EXPECT_EQ(0u, reply.dataPosition());
}

// The handler writes 7 in each case, and the client's reply starts as 99, which is 63000000 in
// memory order. The final bytes therefore tell whether the service's reply arrived or the client's
// parcel was left alone.
TEST_F(ServiceBoundaryTest, ServiceResultsReachTheClientAsABinderThreadSendsThem) {
    struct Case {
        const char* name;
        status_t serviceResult;
        bool setReplyError;
        uint32_t flags;
        status_t clientResult;
        const char* clientReply;  // the client's reply starts as "63000000"
    };
    const std::vector<Case> cases = {
            {"OK", OK, false, 0, OK, "07000000"},
            {"negative result drops the reply", android::BAD_VALUE, false, 0, android::BAD_VALUE,
             "63000000"},
            {"UNKNOWN_TRANSACTION", android::UNKNOWN_TRANSACTION, false, 0,
             android::UNKNOWN_TRANSACTION, "63000000"},
            {"positive result travels as a reply", 5, false, 0, OK, "07000000"},
            {"error set on the reply", OK, true, 0, android::NO_MEMORY, "63000000"},
            {"one-way call", android::BAD_VALUE, false, IBinder::FLAG_ONEWAY, OK, "63000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        sp<TestService> service =
                new TestService([&](uint32_t, const Parcel&, Parcel* reply) -> status_t {
                    ++calls;
                    reply->writeInt32(7);
                    // Set after the 7 was written: the error must win over both the bytes already
                    // there and the OK the handler returns.
                    if (c.setReplyError) reply->setError(android::NO_MEMORY);
                    return c.serviceResult;
                });
        // Replaces the service of the previous case under the same name, whose handler refers to a
        // |calls| that no longer exists. The proxy has to be fetched anew for the same reason.
        ASSERT_EQ(OK, sm->addService(kName, service));
        sp<IBinder> proxy = sm->getService(kName);
        Parcel data;
        Parcel reply;
        reply.writeInt32(99);
        EXPECT_EQ(c.clientResult,
                  proxy->transact(IBinder::FIRST_CALL_TRANSACTION, data, &reply, c.flags));
        // Read as soon as transact returns, for the one-way case as well, so even that call must
        // have run to its end by then. The plain int relies on it.
        EXPECT_EQ(1, calls);
        EXPECT_EQ(c.clientReply, toHex(parcelBytes(reply)));
    }
}

TEST_F(ServiceBoundaryTest, UnknownCodesGetTheServicesDefaultAnswer) {
    // A bare BBinder, because TestService hands user codes to its handler and would hide the
    // default answer.
    sp<BBinder> service = new BBinder();
    ASSERT_EQ(OK, sm->addService(kName, service));
    sp<IBinder> proxy = sm->getService(kName);
    Parcel data;
    Parcel reply;
    EXPECT_EQ(android::UNKNOWN_TRANSACTION,
              proxy->transact(IBinder::FIRST_CALL_TRANSACTION, data, &reply));
}

TEST_F(ServiceBoundaryTest, KilledServiceIsDeadToItsClientsAndReleased) {
    wp<TestService> watch;
    sp<IBinder> proxy;
    {
        // Scoped so that the test's own strong reference ends with the block. The object then
        // lives on solely through the registration and the proxy.
        sp<TestService> service = new TestService(increment);
        watch = service;
        ASSERT_EQ(OK, sm->addService(kName, service));
        proxy = sm->getService(kName);
    }
    ASSERT_NE(nullptr, watch.promote());

    ASSERT_EQ(OK, android::hostbinder::killService(kName));
    int32_t result = 0;
    EXPECT_EQ(android::DEAD_OBJECT, callIncrement(proxy, 1, &result));
    EXPECT_EQ(android::DEAD_OBJECT, proxy->pingBinder());
    EXPECT_FALSE(proxy->isBinderAlive());
    EXPECT_EQ(nullptr, sm->getService(kName));
    // The client still holds |proxy| here, so a proxy to a dead service must not keep the service
    // object alive.
    EXPECT_EQ(nullptr, watch.promote());
    EXPECT_EQ(android::NAME_NOT_FOUND, android::hostbinder::killService(kName));
}

TEST_F(ServiceBoundaryTest, ServiceDyingDuringACallFailsThatCall) {
    sp<TestService> service =
            new TestService([](uint32_t, const Parcel&, Parcel* reply) -> status_t {
                // The kill comes from inside the call it affects. If killService waited for
                // running calls to finish, this would deadlock.
                android::hostbinder::killService(kName);
                return reply->writeInt32(7);
            });
    ASSERT_EQ(OK, sm->addService(kName, service));
    sp<IBinder> proxy = sm->getService(kName);
    Parcel data;
    Parcel reply;
    reply.writeInt32(99);
    // The handler returned OK with a 7 written, yet the client gets neither: the death outranks a
    // result that was already complete.
    EXPECT_EQ(android::DEAD_OBJECT, proxy->transact(IBinder::FIRST_CALL_TRANSACTION, data, &reply));
    EXPECT_EQ("63000000", toHex(parcelBytes(reply)));
}

TEST_F(ServiceBoundaryTest, RemovedServiceIsGoneForNewClientsOnly) {
    sp<TestService> service = new TestService(increment);
    ASSERT_EQ(OK, sm->addService(kName, service));
    sp<IBinder> proxy = sm->getService(kName);

    ASSERT_EQ(OK, android::hostbinder::removeService(kName));
    EXPECT_EQ(nullptr, sm->getService(kName));
    EXPECT_EQ(nullptr, sm->checkService(kName));
    int32_t result = 0;
    // Removal takes away the name, not the process, so a proxy obtained earlier goes on working.
    // After killService the same call gives DEAD_OBJECT.
    EXPECT_EQ(OK, callIncrement(proxy, 1, &result));
    EXPECT_EQ(2, result);
    EXPECT_EQ(android::NAME_NOT_FOUND, android::hostbinder::removeService(kName));
}

TEST_F(ServiceBoundaryTest, ResetForgetsEveryServiceAsIfEachDied) {
    sp<TestService> first = new TestService(increment);
    sp<TestService> second = new TestService(increment);
    ASSERT_EQ(OK, sm->addService(kName, first));
    ASSERT_EQ(OK, sm->addService(String16("morrowgate.test.Other"), second));
    sp<IBinder> proxy = sm->getService(kName);

    android::hostbinder::resetServiceManager();
    EXPECT_EQ(nullptr, sm->getService(kName));
    EXPECT_EQ(nullptr, sm->getService(String16("morrowgate.test.Other")));
    EXPECT_EQ(0u, sm->listServices().size());
    // DEAD_OBJECT tells a death from a mere removal, after which the old proxy would still answer
    // OK.
    EXPECT_EQ(android::DEAD_OBJECT, proxy->pingBinder());
}

TEST_F(ServiceBoundaryTest, AddingANameAgainReplacesItButOldClientsKeepTheOldService) {
    sp<TestService> first = new TestService(increment);
    // Answers -1 whatever it is sent, so the result shows which service ran: for an input of 1,
    // the first gives 2 and this one -1.
    sp<TestService> second = new TestService(
            [](uint32_t, const Parcel&, Parcel* reply) { return reply->writeInt32(-1); });
    ASSERT_EQ(OK, sm->addService(kName, first));
    sp<IBinder> oldProxy = sm->getService(kName);
    ASSERT_EQ(OK, sm->addService(kName, second));
    sp<IBinder> newProxy = sm->getService(kName);

    int32_t result = 0;
    EXPECT_EQ(OK, callIncrement(oldProxy, 1, &result));
    EXPECT_EQ(2, result);
    EXPECT_EQ(OK, callIncrement(newProxy, 1, &result));
    EXPECT_EQ(-1, result);
}

TEST_F(ServiceBoundaryTest, ListServicesFiltersByDumpPriority) {
    sp<TestService> service = new TestService(increment);
    ASSERT_EQ(OK, sm->addService(kName, service));
    // The same object under a second name: the priority belongs to the registration, not to the
    // service.
    ASSERT_EQ(OK, sm->addService(String16("morrowgate.test.Critical"), service, false,
                                 IServiceManager::DUMP_FLAG_PRIORITY_CRITICAL));

    android::Vector<String16> all = sm->listServices();
    EXPECT_EQ(2u, all.size());
    android::Vector<String16> critical =
            sm->listServices(IServiceManager::DUMP_FLAG_PRIORITY_CRITICAL);
    ASSERT_EQ(1u, critical.size());
    EXPECT_EQ(String16("morrowgate.test.Critical"), critical[0]);
}

TEST_F(ServiceBoundaryTest, WaitForServiceReturnsOnceTheServiceIsAdded) {
    sp<IBinder> found;
    // Whether the waiter starts before or after addService is left open, and both orders must
    // yield the proxy. |found| is read after join(), which orders the read after the thread's
    // write.
    std::thread waiter([&] { found = sm->waitForService(kName); });
    sp<TestService> service = new TestService(increment);
    ASSERT_EQ(OK, sm->addService(kName, service));
    waiter.join();
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(OK, found->pingBinder());
    EXPECT_FALSE(sm->isDeclared(kName));
}

TEST_F(ServiceBoundaryTest, ResetSendsWaitersAwayWithNullAndLaterWaitersWaitAgain) {
    sp<IBinder> first;
    std::thread waiter([&] { first = sm->waitForService(kName); });
    // The reset must find the thread already waiting. Otherwise the thread could begin its wait
    // after the reset, with nothing left to release it, and join() would hang.
    ASSERT_TRUE(android::hostbinder::waitForServiceWaiters(kName, 1, kFailureGuard));
    android::hostbinder::resetServiceManager();
    waiter.join();
    EXPECT_EQ(nullptr, first);

    // The reset released only those waiting then: the next one waits for the name again.
    sp<IBinder> second;
    std::thread later([&] { second = sm->waitForService(kName); });
    ASSERT_TRUE(android::hostbinder::waitForServiceWaiters(kName, 1, kFailureGuard));
    sp<TestService> service = new TestService(increment);
    ASSERT_EQ(OK, sm->addService(kName, service));
    later.join();
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(OK, second->pingBinder());
}

TEST_F(ServiceBoundaryTest, WaitForServiceRefusesAnInvalidNameAtOnce) {
    // Nothing ever adds these names, so a call that waited instead of refusing would block the
    // test.
    EXPECT_EQ(nullptr, sm->waitForService(String16("bad name")));
    EXPECT_EQ(nullptr, sm->waitForService(String16("")));
}

// Each call on a thread of its own. The proxy's references stay on the test's thread: the
// reference counting inside Debian's libutils is invisible to ThreadSanitizer, so a last release
// on a calling thread would read as a race.
struct ConcurrentCalls {
    // Both vectors get their full size here and do not grow later, so each thread can write its
    // own element without a lock. A slot no call has filled reads UNKNOWN_ERROR, not OK.
    explicit ConcurrentCalls(int count) : results(count, android::UNKNOWN_ERROR), replies(count) {}

    // Takes a raw pointer, so the caller's reference must last until join() returns. The threads
    // also use |this|, so the object must stay in place until then.
    void start(IBinder* proxy) {
        for (size_t i = 0; i < results.size(); ++i) {
            threads.emplace_back([this, proxy, i] {
                Parcel data;
                Parcel reply;
                data.writeInt32(static_cast<int32_t>(i));
                results[i] = proxy->transact(IBinder::FIRST_CALL_TRANSACTION, data, &reply);
                replies[i] = reply.readInt32();
            });
        }
    }

    void join() {
        // Has to run before the results are read and before the object goes away: destroying a
        // std::thread that is still joinable ends the process.
        for (std::thread& t : threads) t.join();
    }

    std::vector<status_t> results;
    std::vector<int32_t> replies;
    std::vector<std::thread> threads;
};

TEST_F(ServiceBoundaryTest, CallsFromManyThreadsRunInTheServiceAtOnceAndKeepTheirReplies) {
    constexpr int kCalls = 8;
    Gate gate(kFailureGuard);
    sp<TestService> service =
            new TestService([&](uint32_t, const Parcel& data, Parcel* reply) -> status_t {
                const int32_t value = data.readInt32();
                // Holds the call inside the service until the gate opens. Were calls run one after
                // another, the first would wait here and the count would not get to 8.
                if (!gate.pass()) return android::TIMED_OUT;
                return reply->writeInt32(value * 10);
            });
    ASSERT_EQ(OK, sm->addService(kName, service));
    sp<IBinder> proxy = sm->getService(kName);
    ConcurrentCalls calls(kCalls);
    calls.start(proxy.get());

    // Stored and checked after join(): an assertion that returned from here would leave threads
    // running that use this test's locals.
    const bool allInside = gate.waitUntilReached(kCalls);
    gate.open();
    calls.join();
    EXPECT_TRUE(allInside);
    for (int i = 0; i < kCalls; ++i) {
        EXPECT_EQ(OK, calls.results[i]) << "call " << i;
        // Each call sends its index and expects ten times that, so call 7 must get 70. Replies
        // swapped between threads would show up here.
        EXPECT_EQ(i * 10, calls.replies[i]) << "call " << i;
    }
}

TEST_F(ServiceBoundaryTest, CallsInsideAServiceWhenItDiesAllFail) {
    constexpr int kCalls = 4;
    Gate gate(kFailureGuard);
    sp<TestService> service =
            new TestService([&](uint32_t, const Parcel&, Parcel* reply) -> status_t {
                if (!gate.pass()) return android::TIMED_OUT;
                return reply->writeInt32(1);
            });
    ASSERT_EQ(OK, sm->addService(kName, service));
    sp<IBinder> proxy = sm->getService(kName);
    ConcurrentCalls calls(kCalls);
    calls.start(proxy.get());

    const bool allInside = gate.waitUntilReached(kCalls);
    // Placed between arrival and opening, so the service dies with all four calls inside it. The
    // kill must return while they are still held, since the gate opens only afterwards.
    const status_t killed = android::hostbinder::killService(kName);
    gate.open();
    calls.join();
    EXPECT_TRUE(allInside);
    EXPECT_EQ(OK, killed);
    for (int i = 0; i < kCalls; ++i) {
        // The handlers go on to write a reply and return OK after the gate opens, but each client
        // must see the death instead.
        EXPECT_EQ(android::DEAD_OBJECT, calls.results[i]) << "call " << i;
    }
}

}  // namespace
}  // namespace morrowgate::testing
