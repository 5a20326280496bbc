/*
 * Answers lookups by uid from a table held in memory and guarded by one mutex. Table changes and
 * requests take that mutex in turn, so a request sees the table either before or after a change.
 */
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
    // The file is read and parsed without the lock, which setTable takes only for the swap. It
    // must not be held here already, since std::mutex is not recursive.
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

Status SampleAppInfoService::request(int32_t uid, std::vector<android::String16>* packageNames,
                                     std::vector<uint8_t>* certificate, bool* ok) {
    // Held until the copies are done: the iterator refers into the map, and another thread's
    // setTable or removeEntry could destroy the entry.
    std::lock_guard<std::mutex> lock(mLock);
    auto entry = mTable.find(uid);
    if (entry == mTable.end()) {
        packageNames->clear();
        certificate->clear();
        *ok = false;
        return Status::ok();
    }
    *packageNames = entry->second.packageNames;
    *certificate = entry->second.certificate;
    *ok = true;
    return Status::ok();
}

}  // namespace morrowgate::sample
