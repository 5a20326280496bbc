// Binder objects in parcels: writeStrongBinder and readStrongBinder, the object table, and the
// references a parcel holds (ParcelObjects.h).
#define LOG_TAG "Parcel"

#include "ParcelObjects.h"

#include <binder/Parcel.h>
#include <binder/Stability.h>

#include <log/log.h>

#include <cstdlib>
#include <cstring>

#include "RemoteBinder.h"

namespace android {

namespace hostbinder {

namespace {

// The binder an object names; null for a null object.
IBinder* binderOf(const flat_binder_object& object) {
    // Both kinds of object that flattenBinder writes keep the IBinder pointer in the cookie; the
    // binder field holds a local binder's weak references or, sharing its storage, a proxy's
    // handle.
    return reinterpret_cast<IBinder*>(static_cast<uintptr_t>(object.cookie));
}

}  // namespace

// There is no bounds check here: the caller must know that a whole object lies at the offset, from
// the object table or from a size check as in unflattenBinder.
flat_binder_object objectAt(const uint8_t* data, size_t offset) {
    flat_binder_object object;
    memcpy(&object, data + offset, sizeof(object));
    return object;
}

void acquireObject(const flat_binder_object& object, const void* who) {
    if (IBinder* binder = binderOf(object)) binder->incStrong(who);
}

void releaseObject(const flat_binder_object& object, const void* who) {
    if (IBinder* binder = binderOf(object)) binder->decStrong(who);
}

}  // namespace hostbinder

size_t Parcel::objectsCount() const {
    return mObjectsSize;
}

void Parcel::acquireObjects() {
    for (size_t i = 0; i < mObjectsSize; ++i) {
        hostbinder::acquireObject(hostbinder::objectAt(mData, mObjects[i]), this);
    }
}

// The binders are found through the parcel's bytes, so this has to run while mData still holds the
// objects that were acquired.
void Parcel::releaseObjects() {
    for (size_t i = 0; i < mObjectsSize; ++i) {
        hostbinder::releaseObject(hostbinder::objectAt(mData, mObjects[i]), this);
    }
}

status_t Parcel::writeObject(const flat_binder_object& val, bool nullMetaData) {
    if (status_t err = growData(sizeof(val)); err != NO_ERROR) {
        return err;
    }
    // A null binder leaves this field 0 and is not listed unless nullMetaData asks for it. A
    // proxy's handle 1 shares the field's storage, so it counts as nonzero.
    const bool listed = nullMetaData || val.binder != 0;
    size_t slot = mObjectsSize;
    for (size_t i = 0; i < mObjectsSize; ++i) {
        if (mObjects[i] == mDataPos) slot = i;  // written over: the old object goes
    }
    // The table grows (0 to 4, then 8, 16) before anything is released or overwritten, so running
    // out of memory leaves the old object, its reference and the table as they were.
    if (listed && slot == mObjectsSize && mObjectsSize == mObjectsCapacity) {
        const size_t capacity = mObjectsCapacity == 0 ? 4 : mObjectsCapacity * 2;
        auto* grown = static_cast<binder_size_t*>(realloc(mObjects, capacity * sizeof(*mObjects)));
        if (grown == nullptr) {
            mError = NO_MEMORY;
            return NO_MEMORY;
        }
        mObjects = grown;
        mObjectsCapacity = capacity;
    }
    if (slot != mObjectsSize) {
        // This must precede the memcpy, because the pointer to release is read from the old bytes.
        // The caller has to hold the new binder itself, as it may be the same one and is acquired
        // only later.
        hostbinder::releaseObject(hostbinder::objectAt(mData, mDataPos), this);
        if (!listed) {
            // The last entry fills the gap: with offsets {0, 28, 56}, a null object written over
            // offset 0 leaves {56, 28}, hence the cleared sorted flag.
            mObjects[slot] = mObjects[--mObjectsSize];
            mObjectsSorted = false;
        }
    }
    memcpy(mData + mDataPos, &val, sizeof(val));
    if (listed) {
        hostbinder::acquireObject(val, this);
        if (slot == mObjectsSize) {
            mObjects[mObjectsSize++] = mDataPos;
            mObjectsSorted = false;
        }
    }
    return finishWrite(sizeof(val));
}

status_t Parcel::writeStrongBinder(const sp<IBinder>& val) {
    return flattenBinder(val);
}

status_t Parcel::flattenBinder(const sp<IBinder>& binder) {
    flat_binder_object object;
    // A null binder stays all zero apart from flags and type, and unflattenBinder recognises it by
    // its zero cookie.
    memset(&object, 0, sizeof(object));
    // Minimum priority nice 19 (0x13), as libbinder writes it unless background scheduling is
    // disabled for the thread.
    object.flags = 0x13 | FLAT_BINDER_FLAG_ACCEPTS_FDS;
    object.hdr.type = BINDER_TYPE_BINDER;
    if (binder != nullptr) {
        if (BBinder* local = binder->localBinder()) {
            object.binder = reinterpret_cast<uintptr_t>(local->getWeakRefs());
            // The cast to IBinder* comes before the integer conversion because readers turn the
            // cookie straight back into an IBinder*, with no chance to adjust the pointer.
            object.cookie = reinterpret_cast<uintptr_t>(static_cast<IBinder*>(local));
        } else {
            // A device's driver numbers the handle and keeps the proxy; this host keeps it in the
            // cookie. Any handle but 0 lists the object, as a device's does.
            object.hdr.type = BINDER_TYPE_HANDLE;
            object.handle = 1;
            object.cookie = reinterpret_cast<uintptr_t>(binder.get());
        }
    }
    return finishFlattenBinder(binder, object);
}

status_t Parcel::finishFlattenBinder(const sp<IBinder>& binder, const flat_binder_object& flat) {
    if (status_t err = writeObject(flat, false); err != NO_ERROR) {
        return err;
    }
    // Marking comes first so that an unmarked binder has a stability to write. The value follows a
    // null binder too, since finishUnflattenBinder reads one in every case.
    internal::Stability::tryMarkCompilationUnit(binder.get());
    return writeInt32(internal::Stability::get(binder.get()));
}

status_t Parcel::unflattenBinder(sp<IBinder>* out) const {
    const size_t position = mDataPos;
    // The first test keeps the unsigned subtraction from wrapping: at position 28 of 20 bytes it
    // would give a huge remainder.
    if (position > mDataSize || mDataSize - position < sizeof(flat_binder_object)) {
        return BAD_TYPE;
    }
    const flat_binder_object object = hostbinder::objectAt(mData, position);
    const bool null = object.hdr.type == BINDER_TYPE_BINDER && object.cookie == 0;
    // The cookie is used as a pointer below, and only a table entry shows that the parcel holds a
    // reference keeping that binder alive. The table may be unsorted, so it is scanned in full.
    bool listed = false;
    for (size_t i = 0; i < mObjectsSize; ++i) {
        if (mObjects[i] == position) listed = true;
    }
    // Bytes that only look like an object name nothing this parcel holds.
    if (!null && !listed) {
        ALOGE("No binder object at offset %zu of the parcel", position);
        return BAD_TYPE;
    }
    sp<IBinder> binder;
    switch (object.hdr.type) {
        case BINDER_TYPE_BINDER:
            if (!null)
                binder = hostbinder::proxyOfProcess(reinterpret_cast<IBinder*>(object.cookie));
            break;
        case BINDER_TYPE_HANDLE:
            binder = reinterpret_cast<IBinder*>(object.cookie);
            break;
        default:
            return BAD_TYPE;
    }
    // The stability is read from just past the object, so a failure from here on leaves the
    // position moved, while the earlier errors leave it alone.
    mDataPos = position + sizeof(object);
    return finishUnflattenBinder(binder, out);
}

// The output is assigned only after both steps succeed; on an error the caller's pointer keeps its
// old value.
status_t Parcel::finishUnflattenBinder(const sp<IBinder>& binder, sp<IBinder>* out) const {
    int32_t stability;
    if (status_t err = readInt32(&stability); err != NO_ERROR) {
        return err;
    }
    if (status_t err = internal::Stability::set(binder.get(), stability, true); err != NO_ERROR) {
        return err;
    }
    *out = binder;
    return NO_ERROR;
}

status_t Parcel::readNullableStrongBinder(sp<IBinder>* val) const {
    return unflattenBinder(val);
}

status_t Parcel::readStrongBinder(sp<IBinder>* val) const {
    status_t err = readNullableStrongBinder(val);
    // A null object has been read in full by now, so the position is past it even though the
    // caller gets an error.
    if (err == NO_ERROR && *val == nullptr) {
        err = UNEXPECTED_NULL;
    }
    return err;
}

sp<IBinder> Parcel::readStrongBinder() const {
    sp<IBinder> val;
    // The status is dropped, so a null result means either a null binder or a failed read; callers
    // that must tell them apart need the overload returning a status.
    readNullableStrongBinder(&val);
    return val;
}

}  // namespace android
