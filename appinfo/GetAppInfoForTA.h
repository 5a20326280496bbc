#pragma once

#include <vector>

#include <utils/String16.h>
#include <utils/StrongPointer.h>

namespace com::tarvelon::ostrel::kelmo::api::velmacord {
class IGetClientAppInfo;
}

// The listener's client of the client-app-info service. Not thread-safe: its owners connect it
// before the thread that asks it exists and release it once that thread is done with it.
class GetAppInfoForTA {
public:
    GetAppInfoForTA();
    ~GetAppInfoForTA();

    // Looks the service up by its registered name; true when an interface is now held. A second
    // call replaces (and releases) the interface held before. Init() and Init(true) ask as
    // getService does, which on API 30 waits up to 5 s for a service not yet registered;
    // Init(false) asks once, as checkService does.
    bool Init();
    bool Init(bool waitForService);

    // Asks the service about |uid|, waiting for the answer. True when the call reached the
    // service and returned an OK status; the outputs are then the service's answer and are for
    // the caller to judge. False, with the outputs untouched, when not connected or when an
    // output is null.
    bool getInfo(int uid, std::vector<android::String16>* packageNames,
                 std::vector<unsigned char>* certificate, bool* ok);

private:
    GetAppInfoForTA(const GetAppInfoForTA&) = delete;
    GetAppInfoForTA& operator=(const GetAppInfoForTA&) = delete;

    android::sp<com::tarvelon::ostrel::kelmo::api::velmacord::IGetClientAppInfo> mService;
};
