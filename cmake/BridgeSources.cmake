# The sources of the secure channel through a vendor HAL (bridge/), relative to the
# project root; Android.bp lists the same (tests/device checks it).
#   CLIENT      the system side's libRavlinkAPI
#   HAL_CORE    the HAL's core, whichever binder backend serves it
#   HAL_DEVICE  the HAL's NDK glue and main, built for a device only (scripts/conformance.sh
#               compiles them against the genuine NDK headers)
#   HAL_HOST    the HAL's cpp-backend glue on this host's simulated channel (host/bridge_hal/)
set(MORROWGATE_BRIDGE_CLIENT_SOURCES
    bridge/client/RavlinkAPI.cpp
    bridge/client/RavlinkBridgeClient.cpp
)
set(MORROWGATE_BRIDGE_HAL_CORE_SOURCES
    bridge/service/ChannelCore.cpp
)
set(MORROWGATE_BRIDGE_HAL_DEVICE_SOURCES
    bridge/service/NdkChannelService.cpp
    bridge/service/main.cpp
)
set(MORROWGATE_BRIDGE_HAL_HOST_SOURCES
    host/bridge_hal/HostChannelService.cpp
)
foreach(part CLIENT HAL_CORE HAL_DEVICE HAL_HOST)
    list(TRANSFORM MORROWGATE_BRIDGE_${part}_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/../")
endforeach()
# The interface, and the directory its imports are found from.
set(MORROWGATE_BRIDGE_AIDL_ROOT "${CMAKE_CURRENT_LIST_DIR}/../bridge/aidl")
set(MORROWGATE_BRIDGE_AIDL
    "${MORROWGATE_BRIDGE_AIDL_ROOT}/vendor/morrowgate/ravlink/IRavlinkChannel.aidl")
set(MORROWGATE_BRIDGE_FROZEN_API
    "${CMAKE_CURRENT_LIST_DIR}/../bridge/aidl_api/vendor.morrowgate.ravlink")
foreach(path MORROWGATE_BRIDGE_AIDL_ROOT MORROWGATE_BRIDGE_AIDL MORROWGATE_BRIDGE_FROZEN_API)
    cmake_path(NORMAL_PATH ${path})
endforeach()
