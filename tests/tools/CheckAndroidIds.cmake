# Reads HEADER with cmake/AndroidIds.cmake (from SOURCE_DIR) and prints "name=value, ..." so that
# the test can compare it; a header it refuses stops this script with its message.
cmake_minimum_required(VERSION 3.25)
set(ANDROID_FILESYSTEM_CONFIG_HEADER "${HEADER}")
include(${SOURCE_DIR}/cmake/AndroidIds.cmake)
morrowgate_android_ids("${HEADER}" names values)
set(pairs "")
foreach(name value IN ZIP_LISTS names values)
    list(APPEND pairs "${name}=${value}")
endforeach()
list(JOIN pairs ", " shown)
message("ids: ${shown}")
