#include "ListenerDaemon.h"

#include <algorithm>
#include <utility>

#include <binder/ProcessState.h>

#include "DaemonLog.h"
#include "morrowgate/ClientAppInfoService.h"

namespace {

constexpr size_t kClientAppInfo = 0;

long long millisecondsOf(std::chrono::milliseconds delay) {
    return static_cast<long long>(delay.count());
}

}  // namespace

ListenerDaemon::ListenerDaemon(const DaemonSettings& settings)
    : mSettings(settings),
      mEvents(std::make_shared<DaemonEvents>(1 + settings.followedServices.size())),
      mManagerWatch(mEvents),
      mStartRetry(settings.firstRetryDelay, settings.longestRetryDelay) {
    std::vector<WatchedService> services = {
            {morrowgate::kClientAppInfoServiceName, "the client-app-info service"}};
    for (const std::string& name : settings.followedServices) {
        services.push_back({name, "the service " + name});
    }
    for (WatchedService& service : services) {
        Watch watch;
        watch.watcher =
                std::make_unique<ServiceWatcher>(mEvents, mWatches.size(), std::move(service));
        watch.retry = RetryDelay(settings.firstRetryDelay, settings.longestRetryDelay);
        mWatches.push_back(std::move(watch));
    }
    mTriedWith.assign(mWatches.size(), 0);
}

ListenerDaemon::~ListenerDaemon() {
    mEvents->requestStop("the daemon is destroyed");
    mManagerWatch.stop();
    for (Watch& watch : mWatches) {
        watch.watcher->stop();
    }
    if (mListener != nullptr && !destroyListener()) {
        UIDLookupListener::Impl::keepForProcessLifetime(std::move(mListener));
    }
}

void ListenerDaemon::requestStop(const std::string& reason) {
    mEvents->requestStop(reason);
}

int ListenerDaemon::run() {
    DAEMON_LOGI("starting: listener id %u (0x%x)", mSettings.listenerId, mSettings.listenerId);
    // One binder thread: it only takes in registration and death notices, which it turns into
    // events at once. The daemon's and the listener's own calls go out from their threads.
    android::ProcessState::self()->setThreadPoolMaxThreadCount(0);
    android::ProcessState::self()->startThreadPool();
    mManagerWatch.start();
    for (Watch& watch : mWatches) {
        startWatching(watch);
    }
    mStartAt = Clock::now();
    DaemonEvents::State state = mEvents->state();
    for (;;) {
        if (state.stopping) {
            const int status = stop(state.stopReason);
            if (status != kExitStopped || !state.serviceManagerDied) {
                return status;
            }
            DAEMON_LOGE(
                    "exiting with status %d, for init to start the daemon again with the "
                    "new service manager",
                    kExitServiceManagerDied);
            return kExitServiceManagerDied;
        }
        takeNotices(state);
        if (!serve()) {
            DAEMON_LOGE("exiting with status %d", kExitFailed);
            return kExitFailed;
        }
        state = mEvents->waitForChange(state.generation, nextDeadline());
    }
}

void ListenerDaemon::startWatching(Watch& watch) {
    std::string error;
    if (watch.watcher->start(&error)) {
        watch.retry.succeeded();
        return;
    }
    const std::chrono::milliseconds delay = watch.retry.next();
    watch.retryAt = Clock::now() + delay;
    DAEMON_LOGE("cannot watch the registrations of %s: %s; asking again in %lld ms",
                watch.watcher->service().name.c_str(), error.c_str(), millisecondsOf(delay));
}

void ListenerDaemon::takeNotices(const DaemonEvents::State& state) {
    for (size_t i = 0; i < mWatches.size(); ++i) {
        Watch& watch = mWatches[i];
        const DaemonEvents::ServiceNotices& notices = state.services[i];
        if (watch.watcher->takeDeath(notices.diedUpTo)) {
            DAEMON_LOGW("%s died; %s", watch.watcher->service().description.c_str(),
                        i == kClientAppInfo ? "the listener goes on answering system uids and "
                                              "refuses application uids until it comes back"
                                            : "the listener is rebuilt when it comes back");
        }
        if (notices.registrations != watch.registrationsSeen) {
            watch.registrationsSeen = notices.registrations;
            watch.watcher->lookUp();
        }
        if (!watch.watcher->started() && Clock::now() >= watch.retryAt) {
            startWatching(watch);
        }
    }
}

bool ListenerDaemon::serve() {
    const std::vector<uint64_t> live = liveAppearances();
    // The first service that is up in an appearance newer than the listener was tried with.
    size_t newer = 0;
    while (newer < live.size() && (live[newer] == 0 || live[newer] <= mTriedWith[newer])) {
        ++newer;
    }
    if (mListener == nullptr) {
        if (newer < live.size() || Clock::now() >= mStartAt) {
            tryToStart();
        }
        return true;
    }
    if (newer == live.size()) {
        return true;
    }
    DAEMON_LOGI("rebuilding the listener: %s %s",
                mWatches[newer].watcher->service().description.c_str(),
                mTriedWith[newer] == 0 ? "appeared" : "came back after it died");
    if (!destroyListener()) {
        return false;
    }
    // A stop that came during the rebuild starts nothing new.
    if (!mEvents->stopping()) {
        tryToStart();
    }
    return true;
}

// The daemon holds the exported Impl as UIDLookupListener does (make_shared, start(id),
// stop()) rather than a UIDLookupListener, whose destructor cannot tell it whether the listener
// was stopped: the daemon must exit 1 when it was not.
void ListenerDaemon::tryToStart() {
    // Only this thread changes what is watched, so the services the listener's start finds are
    // these, or ones whose notices come after it and rebuild it.
    mTriedWith = liveAppearances();
    auto listener = std::make_shared<UIDLookupListener::Impl>();
    // The service's notices bring a rebuild when it appears: a start that waited for it would
    // only keep system uids and a stop waiting.
    listener->set_wait_for_service(false);
    const int deadline = listener->set_service_deadline_ms(mSettings.serviceDeadlineMs);
    if (deadline != 0) {
        DAEMON_LOGE("the service deadline of %lld ms was refused (%d): the listener keeps %lld ms",
                    static_cast<long long>(mSettings.serviceDeadlineMs), deadline,
                    static_cast<long long>(UIDLookupListener::Impl::kDefaultServiceDeadlineMs));
    }
    // The id's bits as the channel takes them; Impl::start names it an int.
    const int result = listener->start(static_cast<int>(mSettings.listenerId));
    if (result != 0) {
        // Nothing is registered after a failed start; stop() releases the rest and says so in
        // its result, which is therefore not a failure.
        listener->stop();
        const std::chrono::milliseconds delay = mStartRetry.next();
        mStartAt = Clock::now() + delay;
        DAEMON_LOGE("the listener could not be started: %d; trying again in %lld ms", result,
                    millisecondsOf(delay));
        return;
    }
    mStartRetry.succeeded();
    mListener = std::move(listener);
    if (mTriedWith[kClientAppInfo] != 0) {
        DAEMON_LOGI("listener started; the client-app-info service is up");
    } else {
        DAEMON_LOGI(
                "listener started; the client-app-info service is not up: application uids "
                "are refused until it appears");
    }
}

bool ListenerDaemon::destroyListener() {
    const int result = mListener->stop();
    if (result != 0) {
        // Not freed: its request thread still runs on it.
        DAEMON_LOGE("the listener could not be stopped: its unregistration returned %d", result);
        return false;
    }
    mListener.reset();
    return true;
}

int ListenerDaemon::stop(const std::string& reason) {
    DAEMON_LOGI("stopping: %s", reason.c_str());
    // The watchers first, so that no notice is still delivered while the listener lets go of
    // the services' binders.
    mManagerWatch.stop();
    for (Watch& watch : mWatches) {
        watch.watcher->stop();
    }
    if (mListener != nullptr && !destroyListener()) {
        DAEMON_LOGE("exiting with status %d", kExitFailed);
        return kExitFailed;
    }
    DAEMON_LOGI("stopped: the listener is unregistered");
    return kExitStopped;
}

std::vector<uint64_t> ListenerDaemon::liveAppearances() const {
    std::vector<uint64_t> live;
    for (const Watch& watch : mWatches) {
        live.push_back(watch.watcher->liveAppearance());
    }
    return live;
}

ListenerDaemon::Clock::time_point ListenerDaemon::nextDeadline() const {
    Clock::time_point next = mListener == nullptr ? mStartAt : Clock::time_point::max();
    for (const Watch& watch : mWatches) {
        if (!watch.watcher->started()) {
            next = std::min(next, watch.retryAt);
        }
    }
    return next;
}
