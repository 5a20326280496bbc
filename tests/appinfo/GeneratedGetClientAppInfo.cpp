// The generated source, compiled inside the namespace of GeneratedGetClientAppInfo.h.
#include "GeneratedGetClientAppInfo.h"

namespace aidl_generated {
#include AIDL_GENERATED_SOURCE
}  // namespace aidl_generated
