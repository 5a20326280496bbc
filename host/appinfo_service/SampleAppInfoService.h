// A sample client-app-info service for host tests and the demo: answers IGetClientAppInfo from
// an AppInfoTable (see AppInfoTable.h for the file format). Not part of the library.
//
// Answers: a uid in the table gets ok = true with its names and digest; any other uid gets
// ok = false, no names and no digest; both with an OK status.
//
// All operations are thread-safe; request() runs on whichever thread delivers the call.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <binder/Status.h>

#include "AppInfoTable.h"
#include "morrowgate/IGetClientAppInfo.h"

namespace morrowgate::sample {

class SampleAppInfoService
    : public com::tarvelon::ostrel::kelmo::api::velmacord::BnGetClientAppInfo {
public:
    SampleAppInfoService();
    explicit SampleAppInfoService(AppInfoTable table);

    void setTable(AppInfoTable table);
    // Replaces the table with the file's; on failure keeps the current one (see loadAppInfoTable).
    bool loadTable(const std::string& path, std::string* error);
    void setEntry(int32_t uid, AppInfoEntry entry);
    void removeEntry(int32_t uid);

    android::binder::Status request(int32_t uid, std::vector<android::String16>* packageNames,
                                    std::vector<uint8_t>* certificate, bool* ok) override;

private:
    mutable std::mutex mLock;
    AppInfoTable mTable;
};

}  // namespace morrowgate::sample
