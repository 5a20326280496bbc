// The name under which the vendor's secure-channel HAL registers IRavlinkChannel with the
// service manager, and under which its clients find it: the VINTF manifest fragment, the
// framework compatibility matrix entry and the HAL's service_contexts entry name the same.
#pragma once

namespace morrowgate::bridge {

constexpr char kRavlinkChannelInstance[] = "vendor.morrowgate.ravlink.IRavlinkChannel/default";

}  // namespace morrowgate::bridge
