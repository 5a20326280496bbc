// A listener under test, wired to the host secure channel and a scripted client-app-info
// service, which answers from a table of apps unless a test scripts it otherwise.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <utils/StrongPointer.h>

#include "LogCapture.h"
#include "RavlinkHostControl.h"
#include "RavlinkTestFixture.h"
#include "SampleAppInfoService.h"
#include "ScriptedAppInfoService.h"
#include "UIDLookupListener.h"
#include "morrowgate/ListenerRecords.h"

namespace morrowgate::testing {

constexpr uint32_t kListenerId = 0x4D47;
constexpr std::chrono::milliseconds kWait{10000};
extern const char kTag[];  // the listener's log tag

// A 20-byte request as the secure world lays it out.
std::vector<uint8_t> requestBytes(uint32_t cmdId, uint32_t uid);

// The response the listener must send: status, then the record's 16 bytes.
std::vector<uint8_t> responseBytes(uint32_t status, const TEEC_UUID& uuid);

// The UUID derived from |name| under the build's namespace, and its text form.
TEEC_UUID derivedUuid(const std::string& name);
std::string uuidText(const TEEC_UUID& uuid);

// The application name the listener hashes: the package names joined, then the digest in hex.
std::string applicationName(const std::vector<std::string>& packages,
                            const std::vector<uint8_t>& digest);

std::vector<uint8_t> digestBytes(uint8_t first);  // 20 bytes: first, first+1, ...
sample::AppInfoEntry appEntry(const std::vector<std::string>& packages,
                              const std::vector<uint8_t>& certificate);

LogLine debugLine(const std::string& text);
LogLine errorLine(const std::string& text);

// The lines one lookup that was sent logs inside the loop's own lines.
std::vector<LogLine> loopLines(const std::vector<LogLine>& lookupLines);

class ListenerTest : public RavlinkTest {
protected:
    ListenerTest();
    ~ListenerTest() override;

    // Registers mService under the client-app-info service's name; undone by the destructor.
    void publishService();
    // mService's answer from the table in mApps, which it gives until a test sets another.
    ScriptedAppInfoService::Answer answerFromApps() const;
    // The service's process dies: calls through existing proxies fail from now on.
    void killService();

    // Constructs and starts the listener under kListenerId, expecting success.
    void startListener();
    // Destroys the listener once its thread waits in a receive, so that no test leans on the
    // grace period that covers a receive committed to but not yet entered (see
    // listener/StopHandshake.cpp).
    void stopListener();
    // Releases |hold|, whose call the listener gave up waiting for, and waits until the worker
    // has logged that the call returned: it then makes no further use of the service, so that
    // a test may end or go on.
    void releaseAbandonedCall(ScriptedAppInfoService::Hold& hold);
    // Sends one request and waits for its outcome.
    ravlink_host::Reply send(uint32_t cmdId, uint32_t uid);
    ravlink_host::Reply lookup(uint32_t uid) { return send(CMD_GET_UUID_FROM_UID, uid); }

    // The listener's lines since the last clearLog().
    std::vector<LogLine> lines() const { return mLog.linesWithTag(kTag); }
    void clearLog() { mLog.clear(); }

    LogCapture mLog;
    // The apps the service knows; only mService asks this table, directly.
    android::sp<sample::SampleAppInfoService> mApps;
    android::sp<ScriptedAppInfoService> mService;
    std::unique_ptr<UIDLookupListener> mListener;
};

}  // namespace morrowgate::testing
