// The RPC header that opens every AIDL request at API level 30: strict-mode policy, work source,
// partition header, interface descriptor.
#define LOG_TAG "Parcel"

#include <binder/IBinder.h>
#include <binder/Parcel.h>

#include <log/log.h>
#include <utils/String8.h>

#include <cstring>

namespace android {

namespace {

// This host has no strict-mode policy of its own, so only the gather bit goes out.
constexpr int32_t kStrictModePenaltyGather = INT32_MIN;  // bit 31
// Work-source propagation is off unless a thread turns it on, and nothing here does.
constexpr int32_t kUnsetWorkSource = -1;
// Built as the system partition's libbinder; a vendor build would say 'VNDR'.
constexpr int32_t kHeader = B_PACK_CHARS('S', 'Y', 'S', 'T');

}  // namespace

status_t Parcel::writeInterfaceToken(const String16& interface) {
    if (status_t err = writeInt32(kStrictModePenaltyGather); err != NO_ERROR) {
        return err;
    }
    if (status_t err = writeInt32(kUnsetWorkSource); err != NO_ERROR) {
        return err;
    }
    if (status_t err = writeInt32(kHeader); err != NO_ERROR) {
        return err;
    }
    return writeString16(interface);
}

// The policy and work-source words are taken as they come (a device stores them in the thread's
// state); the header must be ours and the descriptor must match exactly.
bool Parcel::enforceInterface(const String16& interface, IPCThreadState* /*threadState*/) const {
    readInt32();
    readInt32();
    const int32_t header = readInt32();
    if (header != kHeader) {
        ALOGE("Interface token has header 0x%x, expected 0x%x: peers of another partition?",
              static_cast<uint32_t>(header), static_cast<uint32_t>(kHeader));
        return false;
    }
    size_t len;
    const char16_t* descriptor = readString16Inplace(&len);
    if (len == interface.size() &&
        (len == 0 || memcmp(descriptor, interface.string(), len * sizeof(char16_t)) == 0)) {
        return true;
    }
    ALOGW("Interface token names '%s', expected '%s'",
          descriptor == nullptr ? "" : String8(descriptor, len).string(),
          String8(interface).string());
    return false;
}

bool Parcel::checkInterface(IBinder* binder) const {
    return enforceInterface(binder->getInterfaceDescriptor());
}

}  // namespace android
