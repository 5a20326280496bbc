// android::statusToString. libutils declares it, but Debian's libutils 29 does not export it, and
// binder::Status prints with it.
#include <utils/Errors.h>

#include <cstring>
#include <string>

namespace android {

// Names are matched by value, so an alias such as NO_ERROR prints as OK, and adding it as a case
// would not compile beside OK.
std::string statusToString(status_t s) {
    switch (s) {
#define STATUS_CASE(STATUS) \
    case STATUS:            \
        return #STATUS
        STATUS_CASE(OK);
        STATUS_CASE(UNKNOWN_ERROR);
        STATUS_CASE(NO_MEMORY);
        STATUS_CASE(INVALID_OPERATION);
        STATUS_CASE(BAD_VALUE);
        STATUS_CASE(BAD_TYPE);
        STATUS_CASE(NAME_NOT_FOUND);
        STATUS_CASE(PERMISSION_DENIED);
        STATUS_CASE(NO_INIT);
        STATUS_CASE(ALREADY_EXISTS);
        STATUS_CASE(DEAD_OBJECT);
        STATUS_CASE(FAILED_TRANSACTION);
        STATUS_CASE(BAD_INDEX);
        STATUS_CASE(NOT_ENOUGH_DATA);
        STATUS_CASE(WOULD_BLOCK);
        STATUS_CASE(TIMED_OUT);
        STATUS_CASE(UNKNOWN_TRANSACTION);
        STATUS_CASE(FDS_NOT_ALLOWED);
        STATUS_CASE(UNEXPECTED_NULL);
#undef STATUS_CASE
    }
    // Statuses are mostly negated errno values, hence the sign change for strerror. For example,
    // -EINTR is not listed above and gives "-4 (Interrupted system call)".
    return std::to_string(s) + " (" + strerror(-s) + ")";
}

}  // namespace android
