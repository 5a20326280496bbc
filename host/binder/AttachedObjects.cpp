/*
 * Keeps a mutex-guarded map from id to object, whose cleanups run only on destruction.
 */
#include "AttachedObjects.h"

namespace android::hostbinder {

AttachedObjects::~AttachedObjects() {
    // No lock: nothing else can reach a binder that is being destroyed.
    for (const auto& [id, entry] : mEntries) {
        // An object may be attached with a null func, and then nothing is called for it.
        if (entry.func != nullptr) {
            entry.func(id, entry.object, entry.cleanupCookie);
        }
    }
}

void AttachedObjects::attach(const void* id, void* object, void* cleanupCookie,
                             IBinder::object_cleanup_func func) {
    std::lock_guard<std::mutex> guard(mLock);
    mEntries[id] = Entry{object, cleanupCookie, func};
}

// The lock covers the lookup only, not later use of the returned object.
void* AttachedObjects::find(const void* id) const {
    std::lock_guard<std::mutex> guard(mLock);
    auto it = mEntries.find(id);
    return it == mEntries.end() ? nullptr : it->second.object;
}

void AttachedObjects::detach(const void* id) {
    std::lock_guard<std::mutex> guard(mLock);
    mEntries.erase(id);
}

}  // namespace android::hostbinder
