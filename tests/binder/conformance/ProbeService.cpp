/*
 * Answers a probe call with values the caller can work out from the uid it sent, built with shifts
 * so that the byte order does not depend on the machine.
 */
#include "ProbeService.h"

namespace morrowgate::testing::stack {

android::binder::Status ProbeService::request(int32_t uid, std::vector<android::String16>* names,
                                              std::vector<uint8_t>* bytes, bool* ok) {
    if (uid < 0) return android::binder::Status::fromServiceSpecificError(-uid);
    *names = {android::String16(kProbeName)};
    // Lowest byte first: 0x01020304 gives 4, 3, 2, 1.
    const auto value = static_cast<uint32_t>(uid);
    *bytes = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    *ok = true;
    return android::binder::Status::ok();
}

}  // namespace morrowgate::testing::stack
