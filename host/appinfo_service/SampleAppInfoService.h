// A sample client-app-info service for host tests and the demo: answers IGetClientAppInfo from
// an AppInfoTable (see AppInfoTable.h for the file format), with hooks that let a test make it
// fail, hold its calls and count them. Not part of the library.
//
// Answers: a uid in the table gets ok = true with its names and digest; any other uid gets
// ok = false, no names and no digest; both with an OK status. Hooks take precedence in this
// order: a held call waits first, then a uid given to failWith() answers that status alone,
// then a uid given to answerNotOk() answers its entry with ok = false.
//
// All operations are thread-safe; request() runs on whichever thread delivers the call.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <binder/Status.h>

#include "AppInfoTable.h"
#include "IGetClientAppInfo.h"

namespace morrowgate::sample {

class SampleAppInfoService
    : public com::tarvelon::ostrel::kelmo::api::velmacord::BnGetClientAppInfo {
public:
    // What one call brought: its uid and the sizes of the out-vectors the client announced.
    struct Call {
        int32_t uid;
        size_t packageNamesSize;
        size_t certificateSize;
    };

    SampleAppInfoService();
    explicit SampleAppInfoService(AppInfoTable table);

    void setTable(AppInfoTable table);
    // Replaces the table with the file's; on failure keeps the current one (see loadAppInfoTable).
    bool loadTable(const std::string& path, std::string* error);
    void setEntry(int32_t uid, AppInfoEntry entry);
    void removeEntry(int32_t uid);

    // |uid| answers |status|, which must not be OK, and nothing else.
    void failWith(int32_t uid, const android::binder::Status& status);
    // |uid| answers ok = false, still filling the names and digest from its entry.
    void answerNotOk(int32_t uid);
    // Undoes failWith() and answerNotOk() for every uid.
    void clearHooks();

    // While held, calls block in request() (after being counted) until releaseCalls().
    void holdCalls();
    void releaseCalls();
    // Waits until at least |count| calls are blocked by the hold; false on timeout.
    bool waitForHeldCalls(size_t count, std::chrono::milliseconds timeout);
    size_t heldCallCount() const;

    // The first kCallLogLimit calls that reached request(), in order of arrival; later calls
    // are only counted, so that a long run does not grow the log.
    static constexpr size_t kCallLogLimit = 1024;
    std::vector<Call> calls() const;
    // Every call that reached request().
    size_t callCount() const;

    android::binder::Status request(int32_t uid, std::vector<android::String16>* packageNames,
                                    std::vector<uint8_t>* certificate, bool* ok) override;

private:
    mutable std::mutex mLock;
    std::condition_variable mChanged;
    AppInfoTable mTable;
    std::map<int32_t, android::binder::Status> mFailures;
    std::set<int32_t> mNotOk;
    std::vector<Call> mCalls;
    size_t mCallCount = 0;
    bool mHolding = false;
    size_t mHeld = 0;
    uint64_t mReleases = 0;
};

}  // namespace morrowgate::sample
