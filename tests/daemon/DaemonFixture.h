// A daemon under test, run in the test's process on the host secure channel and host binder,
// with the test playing the secure world and the client-app-info service's comings and goings.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <utils/StrongPointer.h>

#include "ListenerDaemon.h"
#include "ListenerFixture.h"
#include "LogCapture.h"
#include "RavlinkHostControl.h"
#include "RavlinkTestFixture.h"
#include "SampleAppInfoService.h"

namespace morrowgate::testing {

constexpr uint32_t kAppUid = 10000;
constexpr uint32_t kSystemUid = 1000;

// What the listener must answer for kAppUid while the service is up, and for kSystemUid.
std::vector<uint8_t> appAnswer();
std::vector<uint8_t> systemAnswer();
// An application uid refused: TEEC_ERROR_GENERIC and the zero-filled uuid.
std::vector<uint8_t> refusal();

// The settings of a daemon under test: kListenerId, and retries after 1, 2, 4 and then 8 ms, so
// that they cost the tests little; nothing synchronises on those waits.
DaemonSettings testSettings();

class DaemonTest : public RavlinkTest {
protected:
    DaemonTest();
    ~DaemonTest() override;

    // Stops a daemon still running, destroys it and forgets every service.
    void endDaemon();
    // Forgets every service, and has getService wait for an absent one as API 30's does before
    // the boot has completed.
    void resetServiceManager();

    // A new sample service under the client-app-info name, as a process that starts anew, which
    // knows kAppUid; and its death.
    void publishService();
    void killService();

    // Constructs the daemon and runs it on a thread of its own, its main thread.
    void startDaemon(const DaemonSettings& settings = testSettings());
    // Waits until the daemon asks for the client-app-info service's notices.
    void waitUntilWatching();
    // Waits until the daemon has built its |count|-th listener and that one waits for a request.
    void waitForListener(size_t count);
    // Waits until the daemon's main thread has taken in the |count|-th death of the service.
    void waitForDeathNoticed(size_t count);
    // Asks run() to return and waits for it; its exit status.
    int stopDaemon();
    // Waits for run() to return by itself; its exit status.
    int waitForExit();
    bool running() const { return mMain.joinable() && !mReturned; }

    // Sends a lookup and waits for its answer and for the listener's next receive.
    ravlink_host::Reply lookup(uint32_t uid);
    std::vector<LogLine> daemonLines() const;
    bool logged(const std::string& text) const;
    // The texts of the daemon's lines that start with |prefix|, in order, and their number.
    std::vector<std::string> daemonTextsWithPrefix(const std::string& prefix) const;
    size_t loggedWithPrefix(const std::string& prefix) const;

    LogCapture mLog;
    android::sp<sample::SampleAppInfoService> mService;
    std::unique_ptr<ListenerDaemon> mDaemon;
    std::thread mMain;
    std::atomic<bool> mReturned{false};
    int mStatus = -1;
};

}  // namespace morrowgate::testing
