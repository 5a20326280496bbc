/*
 * Runs a ListenerDaemon on a thread of the test's process and steers it from the test thread,
 * which publishes and kills a sample service and sends lookups. A test calls startDaemon, then one
 * of the waits, which go by the captured log, the binder's callbacks and the channel's receive
 * records instead of sleeping, and then lookup. stopDaemon and waitForExit join the thread, and
 * endDaemon must come before another startDaemon. The destructor calls endDaemon too, so a test
 * may finish with its daemon still running.
 */
#include "DaemonFixture.h"

#include <hostbinder/HostServiceManager.h>

#include "DaemonLog.h"
#include "ServiceRegistration.h"
#include "morrowgate/ClientAppInfoService.h"

namespace morrowgate::testing {
namespace {

const std::vector<std::string> kPackages = {"com.example.notes"};

sample::AppInfoTable appTable() {
    sample::AppInfoTable table;
    // The packages and the digest must be those appAnswer derives its uuid from: a change to one
    // side alone makes each correct answer look wrong.
    table[kAppUid] = appEntry(kPackages, digestBytes(0x40));
    return table;
}

}  // namespace

std::vector<uint8_t> appAnswer() {
    return responseBytes(TEEC_SUCCESS, derivedUuid(applicationName(kPackages, digestBytes(0x40))));
}

std::vector<uint8_t> systemAnswer() {
    return responseBytes(TEEC_SUCCESS, derivedUuid(std::to_string(kSystemUid)));
}

std::vector<uint8_t> refusal() {
    return responseBytes(TEEC_ERROR_GENERIC, TEEC_UUID{});
}

DaemonSettings testSettings() {
    DaemonSettings settings;
    settings.listenerId = kListenerId;
    settings.firstRetryDelay = std::chrono::milliseconds(1);
    settings.longestRetryDelay = std::chrono::milliseconds(8);
    return settings;
}

// A device's service manager, with nothing registered, waits in getService as API 30's does at
// boot, so that a start of the daemon's that waited for a service would show.
void DaemonTest::resetServiceManager() {
    android::hostbinder::resetServiceManager();
    android::hostbinder::setGetServiceWait(android::hostbinder::GetServiceWait::Api30BeforeBoot);
}

DaemonTest::DaemonTest() {
    resetServiceManager();
}

DaemonTest::~DaemonTest() {
    endDaemon();
    android::hostbinder::resetServiceManager();
}

void DaemonTest::endDaemon() {
    // waitForExit may have joined the thread already, and a second join would throw. The daemon is
    // destroyed after the join because run() uses it until then.
    if (mMain.joinable()) {
        stopDaemon();
    }
    mDaemon.reset();
    resetServiceManager();
    mReturned = false;
}

void DaemonTest::publishService() {
    mService = new sample::SampleAppInfoService();
    // Filled before it is registered, since a daemon that watches for the service may look up
    // kAppUid as soon as it appears.
    mService->setTable(appTable());
    ASSERT_EQ(android::OK, sample::registerSampleService(mService));
}

void DaemonTest::killService() {
    ASSERT_EQ(android::OK, sample::killSampleService());
}

void DaemonTest::startDaemon(const DaemonSettings& settings) {
    mDaemon = std::make_unique<ListenerDaemon>(settings);
    mMain = std::thread([this] {
        // Stored before mReturned is set and read by waitForExit after the join, so this plain int
        // needs no lock; mReturned is atomic because running() reads it while the thread runs.
        mStatus = mDaemon->run();
        mReturned = true;
    });
}

void DaemonTest::waitUntilWatching() {
    ASSERT_TRUE(android::hostbinder::waitForNotificationCallbacks(
            android::String16(kClientAppInfoServiceName), 1, kWait));
}

void DaemonTest::waitForListener(size_t count) {
    ASSERT_TRUE(mLog.waitForPrefixCount("listener started", count, kWait))
            << "the daemon did not build listener " << count;
    // Every receive of the listeners before this one has ended: theirs were unregistered.
    size_t ended = 0;
    // The sum is the same whether or not the new listener has entered its receive. If the first
    // listener answered one lookup, its two receives have ended, so the wait is for a third,
    // pending or still to come.
    for (const ravlink_host::ReceiveRecord& receive : ravlink_host::receives()) {
        ended += receive.pending ? 0 : 1;
    }
    ASSERT_TRUE(ravlink_host::waitForReceivePending(kListenerId, kWait, ended + 1));
}

void DaemonTest::waitForDeathNoticed(size_t count) {
    ASSERT_TRUE(mLog.waitForPrefixCount("the client-app-info service died;", count, kWait));
}

int DaemonTest::stopDaemon() {
    mDaemon->requestStop("the test is done");
    return waitForExit();
}

int DaemonTest::waitForExit() {
    mMain.join();
    return mStatus;
}

ravlink_host::Reply DaemonTest::lookup(uint32_t uid) {
    // Counted before the request goes out: with 3 receives so far, the wait below is for a 4th.
    // Counted after the reply, the 4th might be included already, and the wait would be for a 5th
    // that no request brings about.
    const size_t receives = ravlink_host::callCount(ravlink_host::Call::Receive);
    const std::vector<uint8_t> request = requestBytes(CMD_GET_UUID_FROM_UID, uid);
    ravlink_host::Reply reply =
            ravlink_host::sendRequest(kListenerId, request.data(), request.size(), kWait);
    // Back in a receive before the test goes on: a rebuild or stop that meets the listener
    // between two requests could meet the gap listener/StopHandshake.cpp describes.
    if (reply.outcome == ravlink_host::Outcome::Answered) {
        EXPECT_TRUE(ravlink_host::waitForReceivePending(kListenerId, kWait, receives + 1));
    }
    return reply;
}

std::vector<LogLine> DaemonTest::daemonLines() const {
    return mLog.linesWithTag(DAEMON_LOG_TAG);
}

bool DaemonTest::logged(const std::string& text) const {
    for (const LogLine& line : daemonLines()) {
        if (line.text == text) return true;
    }
    return false;
}

std::vector<std::string> DaemonTest::daemonTextsWithPrefix(const std::string& prefix) const {
    std::vector<std::string> texts;
    for (const LogLine& line : daemonLines()) {
        if (line.text.compare(0, prefix.size(), prefix) == 0) texts.push_back(line.text);
    }
    return texts;
}

size_t DaemonTest::loggedWithPrefix(const std::string& prefix) const {
    return daemonTextsWithPrefix(prefix).size();
}

}  // namespace morrowgate::testing
