// Binder objects in this host's parcels. A parcel lists each object's offset in its object table
// and holds a strong reference to the binder the object names, as a device's parcel does; the
// bytes are a flat_binder_object followed by the binder's stability, as at API level 30.
//
// A device's driver hands the receiving process a proxy for a binder of another process. Parcels
// on this host are always read as in another process than the writer's: a binder that was local
// to the writer is read as the proxy of its process (RemoteBinder.h), a proxy as itself.
#pragma once

#include <binder/IBinder.h>
#include <linux/ioctl.h>
#include <linux/types.h>

#include <cstddef>
#include <cstdint>

// Parcel.h names android::flat_binder_object: the kernel's structures are taken into the
// namespace, as libbinder does.
namespace android {
#include <linux/android/binder.h>
}  // namespace android

namespace android::hostbinder {

// The object at |offset| of |data|, copied out: offsets are multiples of 4 only.
flat_binder_object objectAt(const uint8_t* data, size_t offset);

// The reference a parcel (|who|) holds on the binder the object names.
void acquireObject(const flat_binder_object& object, const void* who);
void releaseObject(const flat_binder_object& object, const void* who);

}  // namespace android::hostbinder
