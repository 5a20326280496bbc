// The sample client-app-info service as a process of its own, for the guest suite: it answers
// from the table file it is given, registered under the service's name, until it is ended.
//
// Usage: morrowgate_appinfo_service TABLE
#include <binder/IPCThreadState.h>
#include <binder/ProcessState.h>
#include <stdio.h>

#include <string>

#include "SampleAppInfoService.h"
#include "ServiceRegistration.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s TABLE\n", argv[0]);
        return 2;
    }
    android::sp<morrowgate::sample::SampleAppInfoService> service =
            new morrowgate::sample::SampleAppInfoService();
    std::string error;
    if (!service->loadTable(argv[1], &error)) {
        fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    android::ProcessState::self()->startThreadPool();
    const android::status_t added = morrowgate::sample::registerSampleService(service);
    if (added != android::OK) {
        fprintf(stderr, "cannot add the service: %d\n", added);
        return 1;
    }
    android::IPCThreadState::self()->joinThreadPool();
    return 1;
}
