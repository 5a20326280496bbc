// Watches the client-app-info service by its registered name, on a thread of its own: waits
// until the service is there, links to its death, waits for the death, and again. It reports
// into DaemonEvents and never touches the listener.
#pragma once

#include <pthread.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include <binder/IBinder.h>
#include <utils/String16.h>

#include "DaemonEvents.h"

class ServiceWatcher {
public:
    // |retryDelay|: how long to wait before asking again after the service manager refused.
    // |binderLock|: held around every use and release of the service's binder here; the owner
    // holds it around the listener's start and stop, which use and release the same binder.
    ServiceWatcher(std::shared_ptr<DaemonEvents> events, std::chrono::milliseconds retryDelay,
                   std::mutex& binderLock);
    // Waits for the thread, so stopping must have been requested. The thread may be inside
    // waitForService, which returns only once the service appears or the service manager
    // refuses; a device's process therefore ends without destroying the watcher.
    ~ServiceWatcher();
    ServiceWatcher(const ServiceWatcher&) = delete;
    ServiceWatcher& operator=(const ServiceWatcher&) = delete;

    // Once, before start(): looks the service up without waiting and watches it if it is there,
    // so that the first listener is built knowing whether it is.
    void lookUpNow();
    // Starts the thread; false (logged) if it could not be created.
    bool start();

private:
    static void* threadEntry(void* watcher);
    void watch();
    // Links |service| as the next appearance; false (logged) when it cannot be watched. These
    // two run under mBinderLock.
    bool watchService(const android::sp<android::IBinder>& service);
    void forgetService();

    const std::shared_ptr<DaemonEvents> mEvents;
    const std::chrono::milliseconds mRetryDelay;
    std::mutex& mBinderLock;
    const android::String16 mName;
    // The appearance being watched, touched by the thread only once it runs.
    android::sp<android::IBinder> mService;
    android::sp<android::IBinder::DeathRecipient> mRecipient;
    uint64_t mAppearance = 0;
    pthread_t mThread;
    bool mThreadStarted = false;
};
