/*
 * Supplies what listener tests compare against, and runs the listener for them. The free functions
 * build request and response bytes, names, UUIDs and expected log lines. The fixture pairs a
 * scripted service with a table of apps; a test publishes the service if it needs it, starts the
 * listener, sends requests over the host channel and reads the captured log. Waiting on log lines
 * and on the pending receive keeps the listener's thread and the test in step.
 */
#include "ListenerFixture.h"

#include <android/log.h>

#include <cstring>

#include "Hex.h"
#include "ServiceRegistration.h"

namespace morrowgate::testing {

const char kTag[] = "UIDLookupListener";

std::vector<uint8_t> requestBytes(uint32_t cmdId, uint32_t uid) {
    std::vector<uint8_t> bytes(LISTENER_BUFFER_SIZE, 0);
    // Fields are copied in the machine's own byte order: on a little-endian one, 0x1000 and uid
    // 10000 give 00 10 00 00 10 27 00 00, and the rest stays zero.
    memcpy(bytes.data(), &cmdId, sizeof(cmdId));
    memcpy(bytes.data() + 4, &uid, sizeof(uid));
    return bytes;
}

std::vector<uint8_t> responseBytes(uint32_t status, const TEEC_UUID& uuid) {
    std::vector<uint8_t> bytes(LISTENER_BUFFER_SIZE, 0);
    memcpy(bytes.data(), &status, sizeof(status));
    memcpy(bytes.data() + 4, &uuid, sizeof(uuid));
    return bytes;
}

TEEC_UUID derivedUuid(const std::string& name) {
    // This uses the listener's own derivation, so an expectation built on it checks which name was
    // hashed, not the hashing itself.
    UIDLookupListener::Impl impl;
    TEEC_UUID uuid{};
    EXPECT_EQ(0u, impl.generate_uuid(&uuid, &UID_NAMESPACE, name.data(), name.size()));
    return uuid;
}

std::string uuidText(const TEEC_UUID& uuid) {
    UIDLookupListener::Impl impl;
    TEEC_UUID copy = uuid;
    // 36 characters of UUID text and the terminator.
    char text[37];
    EXPECT_EQ(0u, impl.convert_uuid_to_string(&copy, text, sizeof(text)));
    return text;
}

std::string applicationName(const std::vector<std::string>& packages,
                            const std::vector<uint8_t>& digest) {
    std::string name;
    for (const std::string& package : packages) name += package;
    // The layout must be Plain, since the blanks of Words would change the name. Nothing separates
    // the parts: two packages "a" and "b" with a digest of 0x01, 0x02 give "ab0102".
    return name + toHex(digest, HexLayout::Plain);
}

std::vector<uint8_t> digestBytes(uint8_t first) {
    return ascendingBytes(first, 20);
}

sample::AppInfoEntry appEntry(const std::vector<std::string>& packages,
                              const std::vector<uint8_t>& certificate) {
    sample::AppInfoEntry entry;
    for (const std::string& package : packages) {
        entry.packageNames.emplace_back(android::String16(package.data(), package.size()));
    }
    entry.certificate = certificate;
    return entry;
}

LogLine debugLine(const std::string& text) {
    return {ANDROID_LOG_DEBUG, kTag, text};
}

LogLine errorLine(const std::string& text) {
    return {ANDROID_LOG_ERROR, kTag, text};
}

std::vector<LogLine> loopLines(const std::vector<LogLine>& lookupLines) {
    std::vector<LogLine> expected{debugLine("received command id = 0x1000")};
    expected.insert(expected.end(), lookupLines.begin(), lookupLines.end());
    expected.push_back(debugLine("GP listener Dispatch unlocked mNotificationLock"));
    expected.push_back(debugLine("finished handling the request and returned 0 "));
    return expected;
}

ListenerTest::ListenerTest()
    : mApps(new sample::SampleAppInfoService()), mService(new ScriptedAppInfoService()) {
    // Only sets the answer; until publishService() runs, the service is not registered.
    mService->setAnswer(answerFromApps());
}

ListenerTest::~ListenerTest() {
    // Stop the listener while the channel and the service still stand, so that violations made
    // while tearing down are counted by the base fixture.
    stopListener();
    sample::removeSampleService();
}

void ListenerTest::publishService() {
    // A failed ASSERT leaves only this helper, not the test that called it; the same holds in
    // killService() and startListener().
    ASSERT_EQ(android::OK, sample::registerSampleService(mService));
}

ScriptedAppInfoService::Answer ListenerTest::answerFromApps() const {
    // The lambda holds its own strong reference to the table, so the answer stays usable however
    // long the service keeps it.
    return [apps = mApps](int32_t uid, std::vector<android::String16>* packageNames,
                          std::vector<uint8_t>* certificate,
                          bool* ok) { return apps->request(uid, packageNames, certificate, ok); };
}

void ListenerTest::killService() {
    ASSERT_EQ(android::OK, sample::killSampleService());
}

void ListenerTest::startListener() {
    // Assigning over a listener still held would construct the new one before destroying the old,
    // so call stopListener() first to restart.
    mListener = std::make_unique<UIDLookupListener>(kListenerId);
    ASSERT_EQ(0, mListener->start());
}

void ListenerTest::stopListener() {
    // An unregistered listener has no receive to wait for. A failed wait is reported but the
    // listener is still destroyed, and a second call finds nothing to do.
    if (mListener && ravlink_host::isRegistered(kListenerId)) {
        EXPECT_TRUE(ravlink_host::waitForReceivePending(kListenerId, kWait));
    }
    mListener.reset();
}

void ListenerTest::releaseAbandonedCall(ScriptedAppInfoService::Hold& hold) {
    static const char kReturned[] = "get_uuid_from_uid: CalvorinService returned the call for ";
    // Counted before the release: if the worker logged first, its line would already be in the
    // count and the wait would want one too many. With 2 lines before, it waits for the third.
    const size_t returned = mLog.countWithPrefix(kReturned);
    hold.release();
    EXPECT_TRUE(mLog.waitForPrefixCount(kReturned, returned + 1, kWait));
}

ravlink_host::Reply ListenerTest::send(uint32_t cmdId, uint32_t uid) {
    // The response goes out before the loop logs its closing lines; wait for them too, so that
    // a test reads the whole of one request's lines.
    static const char kClosing[] = "finished handling the request and returned ";
    // Taken before sending for the same reason, as the loop may log its closing line before
    // sendRequest() returns. Outcomes other than Answered skip the wait.
    const size_t closed = mLog.countWithPrefix(kClosing);
    const std::vector<uint8_t> request = requestBytes(cmdId, uid);
    ravlink_host::Reply reply =
            ravlink_host::sendRequest(kListenerId, request.data(), request.size(), kWait);
    if (reply.outcome == ravlink_host::Outcome::Answered) {
        EXPECT_TRUE(mLog.waitForPrefixCount(kClosing, closed + 1, kWait));
    }
    return reply;
}

}  // namespace morrowgate::testing
