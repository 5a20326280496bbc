// The service the stack conformance cases call in a peer process: IProbeService answering
// request(uid) with one name and the uid's four bytes, or, for a negative uid, the service-
// specific error -uid.
#pragma once

#include <morrowgate/hosttest/BnProbeService.h>

namespace morrowgate::testing::stack {

constexpr char kProbeName[] = "probe";

class ProbeService : public morrowgate::hosttest::BnProbeService {
public:
    android::binder::Status request(int32_t uid, std::vector<android::String16>* names,
                                    std::vector<uint8_t>* bytes, bool* ok) override;
};

}  // namespace morrowgate::testing::stack
