// Force-included into every host compile. Debian's copies of the platform headers are the
// Android 10 generation and use std::unique_ptr and std::numeric_limits without including
// <memory> or <limits>, which a device's libc++ happens to pull in and libstdc++ does not.
#pragma once

#ifdef __cplusplus
#include <limits>
#include <memory>
#endif
