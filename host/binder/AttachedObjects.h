// The objects that callers attach to one binder (IBinder::attachObject), each with the cleanup
// to run when the binder goes away.
#pragma once

#include <binder/IBinder.h>

#include <map>
#include <mutex>

namespace android::hostbinder {

class AttachedObjects {
public:
    AttachedObjects() = default;
    // Runs the cleanup of every object still attached.
    ~AttachedObjects();
    AttachedObjects(const AttachedObjects&) = delete;
    AttachedObjects& operator=(const AttachedObjects&) = delete;

    // Attaching under an id already in use replaces that object without cleaning it up.
    void attach(const void* id, void* object, void* cleanupCookie,
                IBinder::object_cleanup_func func);
    void* find(const void* id) const;
    // Forgets the object without running its cleanup.
    void detach(const void* id);

private:
    struct Entry {
        void* object;
        void* cleanupCookie;
        IBinder::object_cleanup_func func;
    };

    mutable std::mutex mLock;
    std::map<const void*, Entry> mEntries;
};

}  // namespace android::hostbinder
