#include "SampleAppInfoService.h"

#include <utility>

namespace morrowgate::sample {

using android::binder::Status;

SampleAppInfoService::SampleAppInfoService() = default;

SampleAppInfoService::SampleAppInfoService(AppInfoTable table) : mTable(std::move(table)) {}

void SampleAppInfoService::setTable(AppInfoTable table) {
    std::lock_guard<std::mutex> lock(mLock);
    mTable = std::move(table);
}

bool SampleAppInfoService::loadTable(const std::string& path, std::string* error) {
    AppInfoTable table;
    if (!loadAppInfoTable(path, &table, error)) {
        return false;
    }
    setTable(std::move(table));
    return true;
}

void SampleAppInfoService::setEntry(int32_t uid, AppInfoEntry entry) {
    std::lock_guard<std::mutex> lock(mLock);
    mTable[uid] = std::move(entry);
}

void SampleAppInfoService::removeEntry(int32_t uid) {
    std::lock_guard<std::mutex> lock(mLock);
    mTable.erase(uid);
}

void SampleAppInfoService::failWith(int32_t uid, const Status& status) {
    std::lock_guard<std::mutex> lock(mLock);
    mFailures[uid] = status;
}

void SampleAppInfoService::answerNotOk(int32_t uid) {
    std::lock_guard<std::mutex> lock(mLock);
    mNotOk.insert(uid);
}

void SampleAppInfoService::clearHooks() {
    std::lock_guard<std::mutex> lock(mLock);
    mFailures.clear();
    mNotOk.clear();
}

void SampleAppInfoService::holdCalls() {
    std::lock_guard<std::mutex> lock(mLock);
    mHolding = true;
}

void SampleAppInfoService::releaseCalls() {
    {
        std::lock_guard<std::mutex> lock(mLock);
        mHolding = false;
        ++mReleases;
    }
    mChanged.notify_all();
}

bool SampleAppInfoService::waitForHeldCalls(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mLock);
    return mChanged.wait_for(lock, timeout, [&] { return mHeld >= count; });
}

size_t SampleAppInfoService::heldCallCount() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mHeld;
}

std::vector<SampleAppInfoService::Call> SampleAppInfoService::calls() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mCalls;
}

size_t SampleAppInfoService::callCount() const {
    std::lock_guard<std::mutex> lock(mLock);
    return mCallCount;
}

Status SampleAppInfoService::request(int32_t uid, std::vector<android::String16>* packageNames,
                                     std::vector<uint8_t>* certificate, bool* ok) {
    std::unique_lock<std::mutex> lock(mLock);
    ++mCallCount;
    if (mCalls.size() < kCallLogLimit) {
        mCalls.push_back(Call{uid, packageNames->size(), certificate->size()});
    }
    if (mHolding) {
        ++mHeld;
        mChanged.notify_all();
        // Waits for this hold's release, even if the next hold begins before it wakes.
        const uint64_t release = mReleases;
        mChanged.wait(lock, [&] { return mReleases != release; });
        --mHeld;
    }

    auto failure = mFailures.find(uid);
    if (failure != mFailures.end()) {
        return failure->second;
    }
    auto entry = mTable.find(uid);
    if (entry == mTable.end()) {
        packageNames->clear();
        certificate->clear();
        *ok = false;
        return Status::ok();
    }
    *packageNames = entry->second.packageNames;
    *certificate = entry->second.certificate;
    *ok = mNotOk.count(uid) == 0;
    return Status::ok();
}

}  // namespace morrowgate::sample
