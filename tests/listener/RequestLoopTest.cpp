// The request loop: routing, interrupted and failed receives, and how the thread ends.

#include <errno.h>
#include <pthread.h>

#include <algorithm>

#include <gmock/gmock.h>

#include "ListenerFixture.h"

namespace morrowgate::testing {
namespace {

using ravlink_host::Call;
using ravlink_host::Outcome;
using ::testing::Contains;

class RequestLoopTest : public ListenerTest {
protected:
    void SetUp() override {
        publishService();
        startListener();
    }
};

TEST_F(RequestLoopTest, UnknownCommandsGetNoResponseAndTheLoopGoesOn) {
    for (uint32_t cmdId : {0x0u, 0x0FFFu, 0x1001u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(cmdId);
        clearLog();
        const std::vector<uint8_t> request = requestBytes(cmdId, 0);
        const ravlink_host::Ticket ticket =
                ravlink_host::submit(kListenerId, request.data(), request.size());
        ASSERT_TRUE(mLog.waitForText("finished handling the request and returned -65526 ", kWait));
        // The next request is answered; the unknown one is left without a response.
        EXPECT_EQ(Outcome::Answered, lookup(1).outcome);
        EXPECT_EQ(Outcome::Unanswered, ravlink_host::await(ticket, kWait).outcome);

        char received[40];
        snprintf(received, sizeof(received), "received command id = 0x%x", cmdId);
        const std::vector<LogLine> logged = lines();
        ASSERT_GE(logged.size(), 3u);
        EXPECT_EQ(debugLine(received), logged[0]);
        EXPECT_EQ(debugLine("GP listener Dispatch unlocked mNotificationLock"), logged[1]);
        EXPECT_EQ(debugLine("finished handling the request and returned -65526 "), logged[2]);
    }
    EXPECT_EQ(4u, ravlink_host::sends().size());  // one per lookup, none for unknown commands
}

TEST_F(RequestLoopTest, InterruptedReceivesAreRetried) {
    ASSERT_TRUE(ravlink_host::waitForReceivePending(kListenerId, kWait));
    clearLog();
    // The pending receive was entered before the script, so the script hits the next ones.
    ravlink_host::scriptReceiveFailure(-1, EINTR);
    ravlink_host::scriptReceiveFailure(-1, EINTR);
    EXPECT_EQ(responseBytes(0, derivedUuid("5")), lookup(5).response);
    EXPECT_EQ(responseBytes(0, derivedUuid("6")), lookup(6).response);
    const LogLine restart = debugLine(" Ravlink_rcv_req got restartsys, resending the request\n");
    size_t restarts = 0;
    for (const LogLine& line : lines()) restarts += line == restart;
    EXPECT_EQ(2u, restarts);
    EXPECT_EQ(Outcome::Answered, lookup(7).outcome);
}

TEST_F(RequestLoopTest, FailedReceiveEndsTheLoopAfterOneErrorLine) {
    ASSERT_TRUE(ravlink_host::waitForReceivePending(kListenerId, kWait));
    ravlink_host::scriptReceiveFailure(-5, EIO);
    clearLog();
    EXPECT_EQ(Outcome::Answered, lookup(1).outcome);  // ends the pending receive
    ASSERT_TRUE(mLog.waitForText("Exiting UIDLookupListener::dispatch", kWait));
    std::vector<LogLine> logged = lines();
    ASSERT_EQ(6u, logged.size());
    EXPECT_EQ(errorLine(" Ravlink_rcv_req failed: ret value: -5\n"), logged[4]);
    EXPECT_EQ(debugLine("Exiting UIDLookupListener::dispatch"), logged[5]);

    // The listener stays registered, but nothing answers any more.
    EXPECT_TRUE(ravlink_host::isRegistered(kListenerId));
    const std::vector<uint8_t> request = requestBytes(CMD_GET_UUID_FROM_UID, 2);
    const ravlink_host::Ticket ticket =
            ravlink_host::submit(kListenerId, request.data(), request.size());
    clearLog();
    mListener.reset();  // joins the thread, which has already ended
    EXPECT_EQ(Outcome::Unanswered, ravlink_host::await(ticket, kWait).outcome);
    const std::vector<LogLine> expected{
            debugLine("stop"),
            debugLine("unregistering morrowgate listener to Ravlink is done!"),
            debugLine("begin to call pthread_join!"),
    };
    EXPECT_EQ(expected, lines());
    EXPECT_EQ(2u, ravlink_host::receives().size());  // no receive after the failure
}

// The unregistration wakes the pending receive with EINTR: the loop logs its restart line and
// ends without another receive, and the thread makes no call on the handle.
TEST_F(RequestLoopTest, ReceiveInterruptedByTheUnregistrationEndsTheLoopWithoutAnotherCall) {
    ASSERT_TRUE(ravlink_host::waitForReceivePending(kListenerId, kWait));
    ravlink_host::setUnregisterWake(-1, EINTR);
    clearLog();
    mListener.reset();

    const std::vector<LogLine> stopLines{
            debugLine("stop"),
            debugLine("unregistering morrowgate listener to Ravlink is done!"),
            debugLine("begin to call pthread_join!"),
    };
    std::vector<LogLine> threadLines;
    for (const LogLine& line : lines()) {
        if (std::find(stopLines.begin(), stopLines.end(), line) == stopLines.end()) {
            threadLines.push_back(line);
        }
    }
    EXPECT_EQ((std::vector<LogLine>{
                      debugLine(" Ravlink_rcv_req got restartsys, resending the request\n"),
                      debugLine("Exiting UIDLookupListener::dispatch")}),
              threadLines);
    EXPECT_EQ(1u, ravlink_host::callCount(Call::Receive));
    EXPECT_EQ(0u, ravlink_host::callCount(Call::Send));
    EXPECT_EQ(1u, ravlink_host::callCount(Call::Unregistration));
    const std::vector<ravlink_host::ReceiveRecord> receives = ravlink_host::receives();
    ASSERT_EQ(1u, receives.size());
    EXPECT_EQ(EINTR, receives[0].error);
    // Any call on the unregistered handle would have been a violation, which the fixture reports.
}

// A stopped flag at thread start ends the loop before any receive.
TEST_F(ListenerTest, LoopWithRunningClearedExitsWithoutReceiving) {
    UIDLookupListener::Impl impl;
    impl.mRunning = false;
    pthread_t thread;
    ASSERT_EQ(0, pthread_create(
                         &thread, nullptr,
                         [](void* arg) -> void* {
                             static_cast<UIDLookupListener::Impl*>(arg)->dispatch();
                             return nullptr;
                         },
                         &impl));
    pthread_join(thread, nullptr);
    EXPECT_EQ(std::vector<LogLine>{debugLine("Exiting UIDLookupListener::dispatch")}, lines());
    EXPECT_TRUE(ravlink_host::receives().empty());
}

TEST(HandleCommandTest, UnknownCommandLeavesBothBuffersUntouched) {
    UIDLookupListener::Impl impl;
    uint8_t request[LISTENER_BUFFER_SIZE];
    uint8_t response[LISTENER_BUFFER_SIZE];
    memset(request, 0x5A, sizeof(request));
    memset(response, 0xA5, sizeof(response));
    EXPECT_EQ(static_cast<int>(0xFFFF000Au), impl.handle_command(0x2000, request, response));
    for (size_t i = 0; i < LISTENER_BUFFER_SIZE; ++i) {
        EXPECT_EQ(0x5A, request[i]);
        EXPECT_EQ(0xA5, response[i]);
    }
}

}  // namespace
}  // namespace morrowgate::testing
