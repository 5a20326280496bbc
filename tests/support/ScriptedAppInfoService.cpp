/*
 * Answers each request() from a replaceable function, after counting the call, recording it if
 * there is room and blocking it while a hold is in force. One mutex guards all this state, and one
 * condition variable serves both directions: held calls announce themselves to waitForHeldCalls(),
 * and endHold() wakes them. A Hold is the move-only owner of the blocking state and ends it once,
 * on release or destruction.
 */
#include "ScriptedAppInfoService.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace morrowgate::testing {

using android::binder::Status;

ScriptedAppInfoService::Hold::Hold(android::sp<ScriptedAppInfoService> service)
    : mService(std::move(service)) {}

ScriptedAppInfoService::Hold::Hold(Hold&& other) noexcept : mService(std::move(other.mService)) {}

ScriptedAppInfoService::Hold& ScriptedAppInfoService::Hold::operator=(Hold&& other) noexcept {
    if (this != &other) {
        release();
        mService = std::move(other.mService);
    }
    return *this;
}

ScriptedAppInfoService::Hold::~Hold() {
    release();
}

void ScriptedAppInfoService::Hold::release() {
    // Null after a release or after being moved from, which keeps a hold from being ended twice.
    if (mService == nullptr) return;
    mService->endHold();
    mService.clear();
}

ScriptedAppInfoService::ScriptedAppInfoService(Answer answer) {
    setAnswer(std::move(answer));
}

ScriptedAppInfoService::~ScriptedAppInfoService() = default;

void ScriptedAppInfoService::setAnswer(Answer answer) {
    std::shared_ptr<const Answer> shared;
    // An empty function is stored as a null pointer, which request() takes as "no answer".
    if (answer) shared = std::make_shared<const Answer>(std::move(answer));
    std::lock_guard<std::mutex> lock(mLock);
    mAnswer = std::move(shared);
}

void ScriptedAppInfoService::setRecordLimit(size_t limit) {
    std::lock_guard<std::mutex> lock(mLock);
    mRecordLimit = limit;
}

size_t ScriptedAppInfoService::callCount() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mCallCount;
}

std::vector<ScriptedAppInfoService::Call> ScriptedAppInfoService::calls() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mCalls;
}

void ScriptedAppInfoService::clearCalls() {
    // Declared before the lock, so it is destroyed after it: the old records are freed with the
    // mutex released.
    std::vector<Call> forgotten;
    std::lock_guard<std::mutex> lock(mLock);
    mCallCount = 0;
    mCalls.swap(forgotten);
}

ScriptedAppInfoService::Hold ScriptedAppInfoService::hold() {
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (mHolding) {
            fprintf(stderr, "ScriptedAppInfoService: hold() while a hold is in force\n");
            abort();
        }
        mHolding = true;
    }
    // Takes a strong reference from a raw pointer, so the service must already be owned by an sp.
    return Hold(this);
}

void ScriptedAppInfoService::endHold() {
    {
        std::lock_guard<std::mutex> lock(mLock);
        mHolding = false;
        // A held call waits for this number to change, say from 0 to 1. Were it to wait for
        // mHolding to turn false, a new hold could set that back to true before the call woke.
        ++mHoldsEnded;
    }
    mChanged.notify_all();
}

bool ScriptedAppInfoService::waitForHeldCalls(size_t count,
                                              std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mLock);
    return mChanged.wait_for(lock, timeout, [&] { return mHeld >= count; });
}

size_t ScriptedAppInfoService::heldCallCount() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mHeld;
}

Status ScriptedAppInfoService::request(int32_t uid, std::vector<android::String16>* packageNames,
                                       std::vector<uint8_t>* certificate, bool* ok) {
    std::unique_lock<std::mutex> lock(mLock);
    ++mCallCount;
    if (mCalls.size() < mRecordLimit) {
        mCalls.push_back(Call{uid, *packageNames, *certificate});
    }
    if (mHolding) {
        ++mHeld;
        mChanged.notify_all();
        // Waits for this hold's end, even if the next hold begins before this call wakes.
        const uint64_t holdsEnded = mHoldsEnded;
        mChanged.wait(lock, [&] { return mHoldsEnded != holdsEnded; });
        --mHeld;
    }
    // Read after the wait, so an answer set during the hold applies; the shared copy keeps the
    // function alive if setAnswer() replaces it while it runs.
    const std::shared_ptr<const Answer> answer = mAnswer;
    lock.unlock();
    return answer != nullptr ? (*answer)(uid, packageNames, certificate, ok) : Status::ok();
}

}  // namespace morrowgate::testing
