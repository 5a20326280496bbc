// A scripted IGetClientAppInfo service for the tests and fuzzers: the test says how each call is
// answered, reads back what every call brought, and can hold calls inside the service to look at
// a caller in the middle of one.
//
// Threading: every member may be called on any thread, while request() runs on binder or
// listener threads. request() counts and records the call under the service's lock, waits there
// while a hold is in force, and then runs the answer on the calling thread with the lock
// released: an answer may block or call back into the service, and must itself be safe to run
// on several threads at once if calls overlap. An answer set while a call is held is the one
// that call runs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <binder/Status.h>
#include <utils/String16.h>
#include <utils/StrongPointer.h>

#include "morrowgate/IGetClientAppInfo.h"

namespace morrowgate::testing {

class ScriptedAppInfoService
    : public com::tarvelon::ostrel::kelmo::api::velmacord::BnGetClientAppInfo {
public:
    // Called as request() is: the uid and the client's out-arguments, which it fills as the
    // answer requires; its status is request()'s.
    using Answer = std::function<android::binder::Status(
            int32_t uid, std::vector<android::String16>* packageNames,
            std::vector<uint8_t>* certificate, bool* ok)>;

    // What one call brought: the uid and the out-vectors as they arrived (through a stub,
    // vectors of the sizes the client announced; in a local call, the caller's own). Not |ok|:
    // the aidl compiler's stub hands it over unset, so only an answer may look at it.
    struct Call {
        int32_t uid;
        std::vector<android::String16> packageNames;
        std::vector<uint8_t> certificate;
    };

    // Every call is counted; the full record is kept only of the first calls up to the record
    // limit, so that a long run's memory stays its own. Counts and records run from construction
    // or clearCalls().
    static constexpr size_t kDefaultRecordLimit = 1024;

    // While a Hold lives, calls block in request() after they are counted and recorded; its
    // release or destruction lets every call it holds go on. Destroy it before anything that
    // waits for a held call to return (declare it after such objects), so that a test that
    // fails half-way cannot hang. It keeps the service alive.
    class Hold {
    public:
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold();

        // Ends the hold; a second call does nothing.
        void release();

    private:
        friend class ScriptedAppInfoService;
        explicit Hold(android::sp<ScriptedAppInfoService> service);

        android::sp<ScriptedAppInfoService> mService;
    };

    // Without an answer, a call returns an OK status and leaves the out-arguments as they came.
    explicit ScriptedAppInfoService(Answer answer = nullptr);
    ~ScriptedAppInfoService() override;

    void setAnswer(Answer answer);

    // Keeps the records of the first |limit| calls from now on (0: none, for callers whose
    // vectors are too large to copy on every call); records already kept stay.
    void setRecordLimit(size_t limit);

    // Calls that reached request(), recorded or not.
    size_t callCount() const;
    // The recorded calls, in order of arrival.
    std::vector<Call> calls() const;
    // Forgets the count and the records; calls held stay held.
    void clearCalls();

    // Starts holding calls. One hold at a time: a second while one lives is a bug in the test
    // and aborts.
    [[nodiscard]] Hold hold();
    // Waits until at least |count| calls are held; false if |timeout| passed first.
    bool waitForHeldCalls(size_t count, std::chrono::milliseconds timeout) const;
    size_t heldCallCount() const;

    android::binder::Status request(int32_t uid, std::vector<android::String16>* packageNames,
                                    std::vector<uint8_t>* certificate, bool* ok) override;

private:
    void endHold();

    mutable std::mutex mLock;
    mutable std::condition_variable mChanged;
    std::shared_ptr<const Answer> mAnswer;
    std::vector<Call> mCalls;
    size_t mRecordLimit = kDefaultRecordLimit;
    size_t mCallCount = 0;
    bool mHolding = false;
    uint64_t mHoldsEnded = 0;
    size_t mHeld = 0;
};

}  // namespace morrowgate::testing
