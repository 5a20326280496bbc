# What a client-app-info service links besides the installed library: the platform's binder,
# utils and log, as a device provides them. Here they are Debian's headers and libraries and the
# host binder stand-in, found in MORROWGATE_STANDINS_DIR (an install that carries it) or in
# DEVICE_BINDER_DIR (the build's own, playing the device's).
find_path(PLATFORM_INCLUDE_DIR binder/Parcel.h PATH_SUFFIXES android REQUIRED)
find_library(BINDER_LIBRARY binder HINTS ${MORROWGATE_STANDINS_DIR} ${DEVICE_BINDER_DIR}
    NO_DEFAULT_PATH REQUIRED)
find_library(UTILS_LIBRARY utils PATH_SUFFIXES android REQUIRED)
find_library(LOG_LIBRARY log PATH_SUFFIXES android REQUIRED)

add_library(consumer_platform INTERFACE)
target_include_directories(consumer_platform SYSTEM INTERFACE ${PLATFORM_INCLUDE_DIR})
target_link_libraries(consumer_platform INTERFACE ${BINDER_LIBRARY} ${UTILS_LIBRARY} ${LOG_LIBRARY})
# The platform's binder classes carry no RTTI, so neither may a class derived from them.
target_compile_options(consumer_platform INTERFACE -fno-rtti)
