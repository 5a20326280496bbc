// Parcel as binder moves it at API level 30: a flat buffer of 4-byte items in host byte order,
// read back in the order written. Binder objects in it are listed in its object table
// (ParcelObjects.cpp); file descriptors are not carried on this host.
//
// Readers treat the bytes as hostile: no read goes past the data, and no reader sizes memory by
// a count before checking that the bytes left could hold that many elements.
#define LOG_TAG "Parcel"

#include <binder/Parcel.h>

#include <log/log.h>
#include <utils/String8.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ParcelObjects.h"

namespace android {

namespace {

// Sizes and positions stay within int32, as on a device.
constexpr size_t kMaxParcelSize = INT32_MAX;

// Callers have checked len <= kMaxParcelSize, so this does not overflow.
constexpr size_t padSize(size_t len) {
    return (len + 3) & ~size_t(3);
}

// The smallest element of a String16 vector: the length word and the terminator, padded.
constexpr size_t kMinString16Bytes = sizeof(int32_t) + padSize(sizeof(char16_t));
// The smallest element of a nullable String16 vector: a null string, the length word alone.
constexpr size_t kMinNullableString16Bytes = sizeof(int32_t);

template <typename T>
status_t readBytePayload(const Parcel& parcel, std::vector<T>* val, size_t count) {
    // The platform reserves |count| first; a payload that is not there fails the same way
    // without the allocation.
    if (count > parcel.dataAvail()) {
        return BAD_VALUE;
    }
    const T* data = static_cast<const T*>(parcel.readInplace(count));
    if (data == nullptr) {
        return BAD_VALUE;
    }
    val->assign(data, data + count);
    return NO_ERROR;
}

template <typename T>
status_t readByteVectorOf(const Parcel& parcel, std::vector<T>* val) {
    int32_t count;
    if (status_t err = parcel.readInt32(&count); err != NO_ERROR) {
        return err;
    }
    if (count < 0) {
        return UNEXPECTED_NULL;
    }
    return readBytePayload(parcel, val, static_cast<size_t>(count));
}

template <typename T>
status_t readNullableByteVectorOf(const Parcel& parcel, std::unique_ptr<std::vector<T>>* val) {
    int32_t count;
    if (status_t err = parcel.readInt32(&count); err != NO_ERROR) {
        return err;
    }
    if (count < 0) {
        val->reset();
        return NO_ERROR;
    }
    val->reset(new std::vector<T>());
    return readBytePayload(parcel, val->get(), static_cast<size_t>(count));
}

}  // namespace

Parcel::Parcel() {
    initState();
}

Parcel::~Parcel() {
    freeDataNoInit();
}

void Parcel::initState() {
    mError = NO_ERROR;
    mData = nullptr;
    mDataSize = 0;
    mDataCapacity = 0;
    mDataPos = 0;
    mObjects = nullptr;
    mObjectsSize = 0;
    mObjectsCapacity = 0;
    mNextObjectHint = 0;
    mObjectsSorted = false;
    mRequestHeaderPresent = false;
    mWorkSourceRequestHeaderPosition = 0;
    mFdsKnown = true;
    mHasFds = false;
    mAllowFds = true;
    mOwner = nullptr;
    mOwnerCookie = nullptr;
    mOpenAshmemSize = 0;
}

void Parcel::freeDataNoInit() {
    releaseObjects();
    free(mObjects);
    free(mData);
}

void Parcel::freeData() {
    freeDataNoInit();
    initState();
}

const uint8_t* Parcel::data() const {
    return mData;
}

size_t Parcel::dataSize() const {
    return mDataSize > mDataPos ? mDataSize : mDataPos;
}

size_t Parcel::dataAvail() const {
    const size_t avail = dataSize() - mDataPos;
    LOG_ALWAYS_FATAL_IF(avail > kMaxParcelSize, "Parcel has %zu bytes available", avail);
    return avail;
}

size_t Parcel::dataPosition() const {
    return mDataPos;
}

size_t Parcel::dataCapacity() const {
    return mDataCapacity;
}

status_t Parcel::errorCheck() const {
    return mError;
}

void Parcel::setError(status_t err) {
    mError = err;
}

void Parcel::setDataPosition(size_t pos) const {
    LOG_ALWAYS_FATAL_IF(pos > kMaxParcelSize, "Parcel position %zu is above INT32_MAX", pos);
    mDataPos = pos;
}

status_t Parcel::continueWrite(size_t desired) {
    if (desired > kMaxParcelSize) {
        return BAD_VALUE;
    }
    if (desired > mDataCapacity) {
        uint8_t* grown = static_cast<uint8_t*>(realloc(mData, desired));
        if (grown == nullptr) {
            mError = NO_MEMORY;
            return NO_MEMORY;
        }
        // Bytes that were never written read as zeros, never as stale heap contents.
        memset(grown + mDataCapacity, 0, desired - mDataCapacity);
        mData = grown;
        mDataCapacity = desired;
    }
    if (desired < mDataSize) {
        // Objects cut off with the data are released with it.
        size_t kept = 0;
        for (size_t i = 0; i < mObjectsSize; ++i) {
            if (mObjects[i] + sizeof(flat_binder_object) <= desired) {
                mObjects[kept++] = mObjects[i];
            } else {
                hostbinder::releaseObject(hostbinder::objectAt(mData, mObjects[i]), this);
            }
        }
        mObjectsSize = kept;
        mDataSize = desired;
    }
    if (mDataPos > desired) {
        mDataPos = desired;
    }
    return NO_ERROR;
}

// Makes room for |len| bytes at the position. The room is counted from the position, which may
// lie past the data after setDataPosition; the gap then becomes data and reads as zeros.
status_t Parcel::growData(size_t len) {
    if (len > kMaxParcelSize || mDataPos > kMaxParcelSize - len) {
        return BAD_VALUE;
    }
    const size_t end = mDataPos + len;
    if (end > mDataCapacity) {
        size_t capacity = end + end / 2;
        if (capacity > kMaxParcelSize) {
            capacity = kMaxParcelSize;
        }
        if (status_t err = continueWrite(capacity); err != NO_ERROR) {
            return err;
        }
    }
    if (mDataPos > mDataSize) {
        memset(mData + mDataSize, 0, mDataPos - mDataSize);
    }
    return NO_ERROR;
}

status_t Parcel::finishWrite(size_t len) {
    mDataPos += len;
    if (mDataPos > mDataSize) {
        mDataSize = mDataPos;
    }
    return NO_ERROR;
}

status_t Parcel::setDataSize(size_t size) {
    if (size > kMaxParcelSize) {
        return BAD_VALUE;
    }
    if (status_t err = continueWrite(size); err != NO_ERROR) {
        return err;
    }
    if (size > mDataSize) {
        memset(mData + mDataSize, 0, size - mDataSize);
    }
    mDataSize = size;
    return NO_ERROR;
}

status_t Parcel::setDataCapacity(size_t size) {
    if (size > kMaxParcelSize) {
        return BAD_VALUE;
    }
    return size > mDataCapacity ? continueWrite(size) : NO_ERROR;
}

status_t Parcel::setData(const uint8_t* buffer, size_t len) {
    if (len > kMaxParcelSize) {
        return BAD_VALUE;
    }
    // Copy before freeing: |buffer| may point into this parcel.
    uint8_t* data = nullptr;
    if (len > 0) {
        data = static_cast<uint8_t*>(malloc(len));
        if (data == nullptr) {
            mError = NO_MEMORY;
            return NO_MEMORY;
        }
        memcpy(data, buffer, len);
    }
    const status_t error = mError;
    freeData();
    mError = error;
    mData = data;
    mDataSize = len;
    mDataCapacity = len;
    return NO_ERROR;
}

status_t Parcel::appendFrom(const Parcel* parcel, size_t start, size_t len) {
    if (len == 0) {
        return NO_ERROR;
    }
    if (len > kMaxParcelSize || start > parcel->mDataSize || len > parcel->mDataSize - start) {
        return BAD_VALUE;
    }
    if (status_t err = growData(len); err != NO_ERROR) {
        return err;
    }
    // The objects wholly inside the range, read before anything is written: the source may be
    // this parcel.
    std::vector<flat_binder_object> objects;
    std::vector<size_t> offsets;
    for (size_t i = 0; i < parcel->mObjectsSize; ++i) {
        const size_t offset = parcel->mObjects[i];
        if (offset >= start && offset - start + sizeof(flat_binder_object) <= len) {
            objects.push_back(hostbinder::objectAt(parcel->mData, offset));
            offsets.push_back(offset - start);
        }
    }
    const size_t first = mDataPos;
    // memmove: the source may be this parcel.
    memmove(mData + first, parcel->mData + start, len);
    finishWrite(len);
    // Each object is written again where it now lies, which lists it here and takes this
    // parcel's reference to it.
    for (size_t i = 0; i < objects.size(); ++i) {
        mDataPos = first + offsets[i];
        if (status_t err = writeObject(objects[i], false); err != NO_ERROR) {
            mDataPos = first + len;
            return err;
        }
    }
    mDataPos = first + len;
    return NO_ERROR;
}

void* Parcel::writeInplace(size_t len) {
    if (len > kMaxParcelSize) {
        return nullptr;
    }
    const size_t padded = padSize(len);
    if (growData(padded) != NO_ERROR) {
        return nullptr;
    }
    uint8_t* const data = mData + mDataPos;
    if (padded != len) {
        // Pad bytes are zero on the wire; the caller fills the payload part of this word.
        memset(data + padded - sizeof(int32_t), 0, sizeof(int32_t));
    }
    finishWrite(padded);
    return data;
}

status_t Parcel::write(const void* data, size_t len) {
    if (len > kMaxParcelSize) {
        return BAD_VALUE;
    }
    if (len == 0) {
        return NO_ERROR;
    }
    if (status_t err = growData(padSize(len)); err != NO_ERROR) {
        return err;
    }
    memcpy(writeInplace(len), data, len);
    return NO_ERROR;
}

template <class T>
status_t Parcel::writeAligned(T val) {
    static_assert(padSize(sizeof(T)) == sizeof(T));
    if (status_t err = growData(sizeof(T)); err != NO_ERROR) {
        return err;
    }
    memcpy(mData + mDataPos, &val, sizeof(T));
    return finishWrite(sizeof(T));
}

template <class T>
status_t Parcel::readAligned(T* pArg) const {
    static_assert(padSize(sizeof(T)) == sizeof(T));
    if (mDataPos > mDataSize || mDataSize - mDataPos < sizeof(T)) {
        return NOT_ENOUGH_DATA;
    }
    memcpy(pArg, mData + mDataPos, sizeof(T));
    mDataPos += sizeof(T);
    return NO_ERROR;
}

template <class T>
T Parcel::readAligned() const {
    T result;
    if (readAligned(&result) != NO_ERROR) {
        result = 0;
    }
    return result;
}

const void* Parcel::readInplace(size_t len) const {
    if (len > kMaxParcelSize) {
        return nullptr;
    }
    const size_t padded = padSize(len);
    if (mDataPos > mDataSize || mDataSize - mDataPos < padded) {
        return nullptr;
    }
    const uint8_t* data = mData + mDataPos;
    mDataPos += padded;
    return data;
}

status_t Parcel::writeInt32(int32_t val) {
    return writeAligned(val);
}

status_t Parcel::readInt32(int32_t* pArg) const {
    return readAligned(pArg);
}

int32_t Parcel::readInt32() const {
    return readAligned<int32_t>();
}

status_t Parcel::writeInt64(int64_t val) {
    return writeAligned(val);
}

status_t Parcel::readInt64(int64_t* pArg) const {
    return readAligned(pArg);
}

int64_t Parcel::readInt64() const {
    return readAligned<int64_t>();
}

status_t Parcel::writeNoException() {
    return writeInt32(0);
}

status_t Parcel::writeBool(bool val) {
    return writeInt32(val ? 1 : 0);
}

status_t Parcel::readBool(bool* pArg) const {
    int32_t word = 0;
    status_t err = readInt32(&word);
    *pArg = word != 0;
    return err;
}

bool Parcel::readBool() const {
    return readInt32() != 0;
}

status_t Parcel::writeString16(const String16& str) {
    return writeString16(str.string(), str.size());
}

status_t Parcel::writeString16(const std::unique_ptr<String16>& str) {
    return str ? writeString16(*str) : writeInt32(-1);
}

status_t Parcel::writeString16(const char16_t* str, size_t len) {
    if (str == nullptr) {
        return writeInt32(-1);
    }
    // The units and their terminator must fit a 31-bit size.
    if (len >= kMaxParcelSize / sizeof(char16_t)) {
        return BAD_VALUE;
    }
    const size_t payload = (len + 1) * sizeof(char16_t);
    // Room for the whole string first, so a failure writes nothing at all.
    if (status_t err = growData(sizeof(int32_t) + padSize(payload)); err != NO_ERROR) {
        return err;
    }
    writeInt32(static_cast<int32_t>(len));
    uint8_t* data = static_cast<uint8_t*>(writeInplace(payload));
    memcpy(data, str, len * sizeof(char16_t));
    memset(data + len * sizeof(char16_t), 0, sizeof(char16_t));
    return NO_ERROR;
}

// As patched API-30 devices read it: a string without its terminator counts as missing.
const char16_t* Parcel::readString16Inplace(size_t* outLen) const {
    const int32_t size = readInt32();
    if (size >= 0 && size < INT32_MAX) {
        const size_t units = static_cast<size_t>(size);
        const uint8_t* str =
                static_cast<const uint8_t*>(readInplace((units + 1) * sizeof(char16_t)));
        if (str != nullptr) {
            char16_t terminator;
            memcpy(&terminator, str + units * sizeof(char16_t), sizeof(terminator));
            if (terminator == 0) {
                *outLen = units;
                return reinterpret_cast<const char16_t*>(str);
            }
            android_errorWriteLog(0x534e4554, "172655291");
        }
    }
    *outLen = 0;
    return nullptr;
}

status_t Parcel::readString16(String16* pArg) const {
    size_t len;
    const char16_t* str = readString16Inplace(&len);
    if (str == nullptr) {
        *pArg = String16();
        return UNEXPECTED_NULL;
    }
    pArg->setTo(str, len);
    return NO_ERROR;
}

String16 Parcel::readString16() const {
    String16 str;
    if (readString16(&str) != NO_ERROR) {
        ALOGE("Reading a null string is not supported here");
    }
    return str;
}

status_t Parcel::readString16(std::unique_ptr<String16>* pArg) const {
    const size_t start = mDataPos;
    int32_t size;
    status_t err = readInt32(&size);
    pArg->reset();
    if (err != NO_ERROR || size < 0) {
        return err;
    }
    setDataPosition(start);
    pArg->reset(new String16());
    err = readString16(pArg->get());
    if (err != NO_ERROR) {
        pArg->reset();
    }
    return err;
}

status_t Parcel::writeUtf8AsUtf16(const std::string& str) {
    return writeString16(String16(str.data(), str.size()));
}

status_t Parcel::readUtf8FromUtf16(std::string* str) const {
    String16 text;
    if (status_t err = readString16(&text); err != NO_ERROR) {
        return err;
    }
    const String8 utf8(text);
    str->assign(utf8.string(), utf8.size());
    return NO_ERROR;
}

status_t Parcel::writeUtf8VectorAsUtf16Vector(const std::vector<std::string>& val) {
    status_t (Parcel::*write)(const std::string&) = &Parcel::writeUtf8AsUtf16;
    return writeTypedVector(val, write);
}

status_t Parcel::readUtf8VectorFromUtf16Vector(std::vector<std::string>* val) const {
    const size_t start = mDataPos;
    int32_t count;
    if (status_t err = readInt32(&count); err != NO_ERROR) {
        return err;
    }
    // Sized by a count only once the bytes left could hold that many strings.
    if (count >= 0 && static_cast<size_t>(count) > dataAvail() / kMinString16Bytes) {
        return NOT_ENOUGH_DATA;
    }
    setDataPosition(start);
    return readTypedVector(val, &Parcel::readUtf8FromUtf16);
}

status_t Parcel::writeString16Vector(const std::vector<String16>& val) {
    return writeTypedVector(val, &Parcel::writeString16);
}

status_t Parcel::writeString16Vector(
        const std::unique_ptr<std::vector<std::unique_ptr<String16>>>& val) {
    return writeNullableTypedVector(val, &Parcel::writeString16);
}

status_t Parcel::readString16Vector(std::vector<String16>* val) const {
    const size_t start = mDataPos;
    int32_t count;
    if (status_t err = readInt32(&count); err != NO_ERROR) {
        return err;
    }
    if (count >= 0 && static_cast<size_t>(count) > dataAvail() / kMinString16Bytes) {
        // Not all of them can be there. The platform would size the vector to the count and
        // fail at the first missing element; read up to that element, and leave the vector
        // alone rather than allocate by a count the data cannot back.
        String16 element;
        status_t err;
        while ((err = readString16(&element)) == NO_ERROR) {
        }
        return err;
    }
    setDataPosition(start);
    return readTypedVector(val, &Parcel::readString16);
}

status_t Parcel::readString16Vector(
        std::unique_ptr<std::vector<std::unique_ptr<String16>>>* val) const {
    const size_t start = mDataPos;
    int32_t count;
    status_t err = readInt32(&count);
    val->reset();
    if (err != NO_ERROR || count < 0) {
        return err;
    }
    if (static_cast<size_t>(count) > dataAvail() / kMinNullableString16Bytes) {
        // As above; the platform's result here is a null vector anyway.
        std::unique_ptr<String16> element;
        while ((err = readString16(&element)) == NO_ERROR) {
        }
        return err;
    }
    setDataPosition(start);
    return readNullableTypedVector(val, &Parcel::readString16);
}

status_t Parcel::writeByteVectorInternal(const int8_t* data, size_t size) {
    if (size > kMaxParcelSize) {
        return BAD_VALUE;
    }
    if (status_t err = growData(sizeof(int32_t) + padSize(size)); err != NO_ERROR) {
        return err;
    }
    writeInt32(static_cast<int32_t>(size));
    return write(data, size);
}

status_t Parcel::writeByteVector(const std::vector<int8_t>& val) {
    return writeByteVectorInternal(val.data(), val.size());
}

status_t Parcel::writeByteVector(const std::unique_ptr<std::vector<int8_t>>& val) {
    return val ? writeByteVector(*val) : writeInt32(-1);
}

status_t Parcel::writeByteVector(const std::vector<uint8_t>& val) {
    return writeByteVectorInternal(reinterpret_cast<const int8_t*>(val.data()), val.size());
}

status_t Parcel::writeByteVector(const std::unique_ptr<std::vector<uint8_t>>& val) {
    return val ? writeByteVector(*val) : writeInt32(-1);
}

status_t Parcel::readByteVector(std::vector<int8_t>* val) const {
    return readByteVectorOf(*this, val);
}

status_t Parcel::readByteVector(std::unique_ptr<std::vector<int8_t>>* val) const {
    return readNullableByteVectorOf(*this, val);
}

status_t Parcel::readByteVector(std::vector<uint8_t>* val) const {
    return readByteVectorOf(*this, val);
}

status_t Parcel::readByteVector(std::unique_ptr<std::vector<uint8_t>>* val) const {
    return readNullableByteVectorOf(*this, val);
}

}  // namespace android
