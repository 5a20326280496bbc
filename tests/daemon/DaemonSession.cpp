// Plays what a device's log shows of morrowgate_listenerd, and prints it as
// "logcat -v threadtime -s UIDLookupListener morrowgate_listenerd" would: a boot on which the
// client-app-info service registers after the daemon has started, then a restart of that
// service (its process dies and comes back), then the stop init makes at shutdown. Everything
// runs in this one process on the host stand-ins, so every line carries its pid; the service's
// own process is played by the host binder. Not a test: docs/device.md shows its output.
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
#include "ListenerDaemon.h"
#include "RavlinkHostControl.h"
#include "SampleAppInfoService.h"
#include "ServiceRegistration.h"

namespace {

constexpr uint32_t kListenerId = 0x4D47;
// Between the steps, so that each shows on its own in the times.
constexpr std::chrono::milliseconds kPause{300};

void printLine(const struct __android_logger_data* data, const char* message) {
    if (data->tag == nullptr ||
        (strcmp(data->tag, "UIDLookupListener") != 0 && strcmp(data->tag, DAEMON_LOG_TAG) != 0)) {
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

bool waitForReceive(size_t receivesMade) {
    return ravlink_host::waitForReceivePending(kListenerId, std::chrono::seconds(20), receivesMade);
}

}  // namespace

int main() {
    __android_log_set_logger(printLine);
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);  // as a device shows D lines

    ListenerDaemon::Settings settings;
    settings.listenerId = kListenerId;
    ListenerDaemon daemon(settings);
    int status = -1;
    std::thread main([&] { status = daemon.run(); });
    bool ok = waitForReceive(1);

    std::this_thread::sleep_for(kPause);
    android::sp<morrowgate::sample::SampleAppInfoService> service =
            new morrowgate::sample::SampleAppInfoService();
    ok = ok && morrowgate::sample::registerSampleService(service) == android::OK &&
         waitForReceive(2);

    std::this_thread::sleep_for(kPause);
    ok = ok && morrowgate::sample::killSampleService() == android::OK;
    std::this_thread::sleep_for(kPause);
    service = new morrowgate::sample::SampleAppInfoService();
    ok = ok && morrowgate::sample::registerSampleService(service) == android::OK &&
         waitForReceive(3);

    std::this_thread::sleep_for(kPause);
    daemon.requestStop("SIGTERM received");
    main.join();
    if (!ok || status != 0) {
        fprintf(stderr, "daemon_session: the session did not run as planned\n");
        return 1;
    }
    return 0;
}
