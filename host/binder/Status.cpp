// binder::Status: an AIDL call's outcome, and its encoding at the head of a reply.
#define LOG_TAG "Status"

#include <binder/Status.h>

#include <log/log.h>
#include <utils/String16.h>

#include <string>

namespace android::binder {

namespace {

// Sizes a skipped reply section: S counts its own four bytes and must lie within what was left
// when it was read.
status_t skipSizedSection(const Parcel& parcel) {
    // Both values are taken before the size word is read, because the size includes that word.
    // With start at 4, 20 bytes left and a size of 12, reading goes on at 16.
    const size_t start = parcel.dataPosition();
    const size_t avail = parcel.dataAvail();
    int32_t size;
    if (status_t err = parcel.readInt32(&size); err != OK) {
        return err;
    }
    if (size < 0 || static_cast<size_t>(size) > avail) {
        android_errorWriteLog(0x534e4554, "132650049");
        return UNKNOWN_ERROR;
    }
    parcel.setDataPosition(start + static_cast<size_t>(size));
    return OK;
}

}  // namespace

Status Status::ok() {
    return Status();
}

// EX_TRANSACTION_FAILED is paired with FAILED_TRANSACTION because writeToParcel returns the error
// code itself for that exception; OK there would look like a successful write.
Status Status::fromExceptionCode(int32_t exceptionCode) {
    return Status(exceptionCode, exceptionCode == EX_TRANSACTION_FAILED ? FAILED_TRANSACTION : OK);
}

Status Status::fromExceptionCode(int32_t exceptionCode, const String8& message) {
    return Status(exceptionCode, exceptionCode == EX_TRANSACTION_FAILED ? FAILED_TRANSACTION : OK,
                  message);
}

Status Status::fromExceptionCode(int32_t exceptionCode, const char* message) {
    return fromExceptionCode(exceptionCode, String8(message));
}

Status Status::fromServiceSpecificError(int32_t serviceSpecificErrorCode) {
    return Status(EX_SERVICE_SPECIFIC, serviceSpecificErrorCode);
}

Status Status::fromServiceSpecificError(int32_t serviceSpecificErrorCode, const String8& message) {
    return Status(EX_SERVICE_SPECIFIC, serviceSpecificErrorCode, message);
}

Status Status::fromServiceSpecificError(int32_t serviceSpecificErrorCode, const char* message) {
    return fromServiceSpecificError(serviceSpecificErrorCode, String8(message));
}

// OK gives a status without an exception; another value becomes EX_TRANSACTION_FAILED with that
// value as its error code.
Status Status::fromStatusT(status_t status) {
    Status ret;
    ret.setFromStatusT(status);
    return ret;
}

std::string Status::exceptionToString(int32_t exceptionCode) {
    switch (exceptionCode) {
// The # operator takes the argument's spelling, so the text returned is the constant's name and
// not its number.
#define EXCEPTION_CASE(EXCEPTION) \
    case EXCEPTION:               \
        return #EXCEPTION
        EXCEPTION_CASE(EX_NONE);
        EXCEPTION_CASE(EX_SECURITY);
        EXCEPTION_CASE(EX_BAD_PARCELABLE);
        EXCEPTION_CASE(EX_ILLEGAL_ARGUMENT);
        EXCEPTION_CASE(EX_NULL_POINTER);
        EXCEPTION_CASE(EX_ILLEGAL_STATE);
        EXCEPTION_CASE(EX_NETWORK_MAIN_THREAD);
        EXCEPTION_CASE(EX_UNSUPPORTED_OPERATION);
        EXCEPTION_CASE(EX_SERVICE_SPECIFIC);
        EXCEPTION_CASE(EX_PARCELABLE);
        EXCEPTION_CASE(EX_HAS_REPLY_HEADER);
        EXCEPTION_CASE(EX_TRANSACTION_FAILED);
#undef EXCEPTION_CASE
    }
    // A code outside the list, which a peer may send, comes out as plain decimal text.
    return std::to_string(exceptionCode);
}

Status::Status(int32_t exceptionCode, int32_t errorCode)
    : mException(exceptionCode), mErrorCode(errorCode) {}

Status::Status(int32_t exceptionCode, int32_t errorCode, const String8& message)
    : mException(exceptionCode), mErrorCode(errorCode), mMessage(message) {}

// Takes the fields in the order writeToParcel puts them: code, message, trace size, then a part
// that depends on the code. When a read fails, this object itself becomes EX_TRANSACTION_FAILED
// with that error, so a caller that looks only at the Status still sees the failure.
status_t Status::readFromParcel(const Parcel& parcel) {
    status_t status = parcel.readInt32(&mException);
    if (status != OK) {
        setFromStatusT(status);
        return status;
    }

    // A Java peer's strict-mode reply header. It only precedes replies without an exception.
    if (mException == EX_HAS_REPLY_HEADER) {
        status = skipSizedSection(parcel);
        if (status != OK) {
            setFromStatusT(status);
            return status;
        }
        // The header's marker stood where the exception code would be, so the outcome is now
        // success and the parcel is left at the reply's own values.
        mException = EX_NONE;
    }
    if (mException == EX_NONE) {
        return OK;
    }

    String16 message;
    status = parcel.readString16(&message);
    if (status != OK) {
        setFromStatusT(status);
        return status;
    }
    mMessage = String8(message);

    // The remote stack trace: its size counts from after the size word. Native code skips it.
    int32_t traceSize;
    status = parcel.readInt32(&traceSize);
    if (status != OK) {
        setFromStatusT(status);
        return status;
    }
    // By now the size word has been read, so dataAvail no longer includes it, unlike the bound in
    // skipSizedSection. A size of 0, which writeToParcel sends, moves the position nowhere.
    if (traceSize < 0 || static_cast<size_t>(traceSize) > parcel.dataAvail()) {
        android_errorWriteLog(0x534e4554, "132650049");
        setFromStatusT(UNKNOWN_ERROR);
        return UNKNOWN_ERROR;
    }
    parcel.setDataPosition(parcel.dataPosition() + static_cast<size_t>(traceSize));

    // Other exceptions end with the trace; for them status is still OK from the read above.
    if (mException == EX_SERVICE_SPECIFIC) {
        status = parcel.readInt32(&mErrorCode);
    } else if (mException == EX_PARCELABLE) {
        status = skipSizedSection(parcel);
    }
    if (status != OK) {
        setFromStatusT(status);
    }
    return status;
}

// Every write is checked, so a reply cut short by a failed write is reported rather than sent.
status_t Status::writeToParcel(Parcel* parcel) const {
    // A transport failure has no encoding; the stub's caller gets the error itself.
    if (mException == EX_TRANSACTION_FAILED) {
        return mErrorCode;
    }
    status_t status = parcel->writeInt32(mException);
    // Success is encoded as the EX_NONE word alone, with no message or trace after it, which is
    // where readFromParcel stops as well.
    if (status != OK || mException == EX_NONE) {
        return status;
    }
    status = parcel->writeString16(String16(mMessage));
    if (status != OK) {
        return status;
    }
    status = parcel->writeInt32(0);  // no remote stack trace
    if (status != OK) {
        return status;
    }
    // The error code crosses only for a service-specific exception. A reader of another exception
    // keeps whatever error code its Status already had.
    if (mException == EX_SERVICE_SPECIFIC) {
        status = parcel->writeInt32(mErrorCode);
    } else if (mException == EX_PARCELABLE) {
        status = parcel->writeInt32(0);  // no parcelable blob
    }
    return status;
}

// The error code is reset along with the exception, so a value left by an earlier outcome does not
// survive into this one.
void Status::setException(int32_t ex, const String8& message) {
    mException = ex;
    mErrorCode = ex == EX_TRANSACTION_FAILED ? FAILED_TRANSACTION : OK;
    mMessage.setTo(message);
}

void Status::setServiceSpecificError(int32_t errorCode, const String8& message) {
    // This has to come first: setException sets the error code to OK and would wipe the caller's
    // value if it ran last.
    setException(EX_SERVICE_SPECIFIC, message);
    mErrorCode = errorCode;
}

// The old message goes too, so text from a half-read reply is not shown with the transport error.
void Status::setFromStatusT(status_t status) {
    mException = status == OK ? EX_NONE : EX_TRANSACTION_FAILED;
    mErrorCode = status;
    mMessage.clear();
}

// The error code is printed only where it has a meaning of its own. A service-specific error 5
// with message "busy" gives "Status(-8, EX_SERVICE_SPECIFIC): '5: busy'".
String8 Status::toString8() const {
    String8 ret;
    if (mException == EX_NONE) {
        ret.append("No error");
        return ret;
    }
    ret.appendFormat("Status(%d, %s): '", mException, exceptionToString(mException).c_str());
    if (mException == EX_SERVICE_SPECIFIC) {
        ret.appendFormat("%d: ", mErrorCode);
    } else if (mException == EX_TRANSACTION_FAILED) {
        ret.appendFormat("%s: ", statusToString(mErrorCode).c_str());
    }
    ret.append(mMessage);
    ret.append("'");
    return ret;
}

std::stringstream& operator<<(std::stringstream& stream, const Status& s) {
    stream << s.toString8().string();
    return stream;
}

}  // namespace android::binder
