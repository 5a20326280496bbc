// Plays what a device's log shows of morrowgate_listenerd as its init script starts it, following
// the secure channel's HAL, and prints it as
// "logcat -v threadtime -s UIDLookupListener morrowgate_listenerd RavlinkBridge" would: a boot on
// which the client-app-info service registers after the daemon has started, a restart of that
// service (its process dies and comes back), a restart of the HAL, then the stop init makes at
// shutdown. It runs in this one process on the host stand-ins, the listener reaching the host
// channel through the bridge, so every line carries this pid; the other processes (the service,
// the HAL) are played by the host binder, and the HAL's own lines are not printed, as they are
// another process's on a device. Not a test: docs/device.md shows its output.
// Usage: daemon_session
#include <android/log.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "DaemonLog.h"
#include "HostChannelService.h"
#include "ListenerDaemon.h"
#include "RavlinkChannelInstance.h"
#include "RavlinkHostControl.h"
#include "SampleAppInfoService.h"
#include "ServiceRegistration.h"

namespace {

constexpr uint32_t kListenerId = 0x4D47;
// Between the steps, so that each shows on its own in the times.
constexpr std::chrono::milliseconds kPause{300};

void printLine(const struct __android_logger_data* data, const char* message) {
    const char* const shown[] = {"UIDLookupListener", DAEMON_LOG_TAG, "RavlinkBridge"};
    bool wanted = false;
    for (const char* tag : shown) wanted = wanted || (data->tag && strcmp(data->tag, tag) == 0);
    if (!wanted) {
        return;
    }
    static const char kLetters[] = "??VDIWEFS";
    const char letter = data->priority >= 0 && data->priority < 9 ? kLetters[data->priority] : '?';
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm local;
    localtime_r(&now.tv_sec, &local);
    char stamp[32];
    strftime(stamp, sizeof(stamp), "%m-%d %H:%M:%S", &local);
    // A line's own trailing newline is logcat's to drop.
    size_t length = strlen(message);
    while (length > 0 && message[length - 1] == '\n') --length;
    printf("%s.%03ld %5d %5ld %c %s: %.*s\n", stamp, now.tv_nsec / 1000000, getpid(),
           static_cast<long>(syscall(SYS_gettid)), letter, data->tag, static_cast<int>(length),
           message);
    fflush(stdout);
}

// Waits until the |count|-th listener waits for a request: no request is sent, so each listener
// makes one receive.
bool waitForListener(size_t count) {
    return ravlink_host::waitForReceivePending(kListenerId, std::chrono::seconds(20), count);
}

}  // namespace

int main() {
    __android_log_set_logger(printLine);
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);  // as a device shows D lines

    android::sp<morrowgate::bridge::HostChannelService> hal = morrowgate::bridge::startHostHal();
    DaemonSettings settings;
    settings.listenerId = kListenerId;
    settings.followedServices = {morrowgate::bridge::kRavlinkChannelInstance};
    ListenerDaemon daemon(settings);
    int status = -1;
    std::thread main([&] { status = daemon.run(); });
    bool ok = hal != nullptr && waitForListener(1);

    std::this_thread::sleep_for(kPause);
    android::sp<morrowgate::sample::SampleAppInfoService> service =
            new morrowgate::sample::SampleAppInfoService();
    ok = ok && morrowgate::sample::registerSampleService(service) == android::OK &&
         waitForListener(2);

    std::this_thread::sleep_for(kPause);
    ok = ok && morrowgate::sample::killSampleService() == android::OK;
    std::this_thread::sleep_for(kPause);
    service = new morrowgate::sample::SampleAppInfoService();
    ok = ok && morrowgate::sample::registerSampleService(service) == android::OK &&
         waitForListener(3);

    std::this_thread::sleep_for(kPause);
    morrowgate::bridge::killHostHal(hal);
    std::this_thread::sleep_for(kPause);
    hal = morrowgate::bridge::startHostHal();
    ok = ok && hal != nullptr && waitForListener(4);

    std::this_thread::sleep_for(kPause);
    daemon.requestStop("SIGTERM received");
    main.join();
    if (!ok || status != 0) {
        fprintf(stderr, "daemon_session: the session did not run as planned\n");
        return 1;
    }
    return 0;
}
