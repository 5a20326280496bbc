#include "ListenerDaemon.h"

#include <mutex>
#include <utility>

#include <binder/ProcessState.h>

#include "DaemonLog.h"

namespace {

// Why a listener built with appearance |builtWith| must be built anew, or null. A service that
// appears between the read of builtWith and the listener's own lookup is held by the listener
// but not counted in builtWith: that costs one rebuild more than needed, never one too few.
const char* rebuildReason(uint64_t builtWith, const DaemonEvents::State& state) {
    if (!state.alive || builtWith >= state.linked) {
        return nullptr;
    }
    return builtWith == 0 ? "the client-app-info service appeared"
                          : "the client-app-info service came back after it died";
}

}  // namespace

ListenerDaemon::ListenerDaemon(const Settings& settings)
    : mSettings(settings),
      mEvents(std::make_shared<DaemonEvents>()),
      mWatcher(mEvents, settings.retryDelay, mBinderLock) {}

ListenerDaemon::~ListenerDaemon() {
    mEvents->requestStop("the daemon is destroyed");
    if (mListener != nullptr && !destroyListener()) {
        UIDLookupListener::Impl::keepForProcessLifetime(std::move(mListener));
    }
}

void ListenerDaemon::requestStop(const std::string& reason) {
    mEvents->requestStop(reason);
}

int ListenerDaemon::run() {
    DAEMON_LOGI("starting: listener id %d (0x%x)", mSettings.listenerId,
                static_cast<unsigned>(mSettings.listenerId));
    // Death notices arrive on binder threads.
    android::ProcessState::self()->startThreadPool();
    mWatcher.lookUpNow();
    if (!mWatcher.start() || !startListener()) {
        DAEMON_LOGE("exiting with status %d", kExitFailed);
        return kExitFailed;
    }
    for (uint64_t seen = 0;;) {
        const DaemonEvents::State state = mEvents->waitForChange(seen);
        seen = state.generation;
        if (state.stopping) {
            return stop(state.stopReason);
        }
        if (state.diedUpTo > mDeathsLogged) {
            mDeathsLogged = state.diedUpTo;
            DAEMON_LOGW(
                    "the client-app-info service died; the listener goes on answering system "
                    "uids and refuses application uids until it comes back");
        }
        if (const char* reason = rebuildReason(mBuiltWith, state)) {
            DAEMON_LOGI("rebuilding the listener: %s", reason);
            if (!destroyListener() || !startListener()) {
                DAEMON_LOGE("exiting with status %d", kExitFailed);
                return kExitFailed;
            }
        }
    }
}

int ListenerDaemon::stop(const std::string& reason) {
    DAEMON_LOGI("stopping: %s", reason.c_str());
    if (!destroyListener()) {
        DAEMON_LOGE("exiting with status %d", kExitFailed);
        return kExitFailed;
    }
    DAEMON_LOGI("stopped: the listener is unregistered");
    return kExitStopped;
}

// The daemon holds the exported Impl as UIDLookupListener does (make_shared, start(id),
// stop()) rather than a UIDLookupListener, whose destructor cannot tell it whether the listener
// was stopped: the daemon must exit 1 when it was not.
bool ListenerDaemon::startListener() {
    auto listener = std::make_shared<UIDLookupListener::Impl>();
    std::unique_lock<std::mutex> binderLock(mBinderLock);
    const uint64_t builtWith = mEvents->liveAppearance();
    const int result = listener->start(mSettings.listenerId);
    if (result != 0) {
        DAEMON_LOGE("the listener could not be started: %d", result);
        // Nothing is registered after a failed start; stop() releases the rest and says so in
        // its result, which is therefore not a failure.
        listener->stop();
        return false;
    }
    binderLock.unlock();
    mListener = std::move(listener);
    mBuiltWith = builtWith;
    if (builtWith != 0) {
        DAEMON_LOGI("listener started; the client-app-info service is up");
    } else {
        DAEMON_LOGI(
                "listener started; the client-app-info service is not up: application uids "
                "are refused until it appears");
    }
    return true;
}

bool ListenerDaemon::destroyListener() {
    std::lock_guard<std::mutex> binderLock(mBinderLock);
    const int result = mListener->stop();
    if (result != 0) {
        // Not freed: its request thread still runs on it.
        DAEMON_LOGE("the listener could not be stopped: its unregistration returned %d", result);
        return false;
    }
    mListener.reset();
    return true;
}
