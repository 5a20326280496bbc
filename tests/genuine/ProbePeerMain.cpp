// The peer process of the stack conformance cases on the genuine stack: a ProbeService
// registered under the name it is given, served until it is killed.
//
// Usage: morrowgate_probe_peer NAME
#include <binder/IPCThreadState.h>
#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>
#include <stdio.h>
#include <utils/String16.h>

#include "ProbeService.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s NAME\n", argv[0]);
        return 2;
    }
    android::ProcessState::self()->startThreadPool();
    const android::status_t added = android::defaultServiceManager()->addService(
            android::String16(argv[1]), new morrowgate::testing::stack::ProbeService());
    if (added != android::OK) {
        fprintf(stderr, "addService %s: %d\n", argv[1], added);
        return 1;
    }
    android::IPCThreadState::self()->joinThreadPool();
    return 1;
}
