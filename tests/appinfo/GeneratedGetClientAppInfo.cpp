// The generated source, compiled inside the namespace of GeneratedGetClientAppInfo.h.
#include "GeneratedGetClientAppInfo.h"

namespace morrowgate::testing::aidl_generated {
#include AIDL_GENERATED_SOURCE
}  // namespace morrowgate::testing::aidl_generated
