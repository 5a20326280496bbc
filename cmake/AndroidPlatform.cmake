# Imported targets for the genuine Android platform pieces that Debian packages.
# Debian puts their headers under <include>/android and the libraries under <libdir>/android,
# where <libdir> is the multiarch directory; nothing here names an architecture, so a cross
# build finds its own copies through its sysroot and CMAKE_LIBRARY_ARCHITECTURE.

find_path(ANDROID_PLATFORM_INCLUDE_DIR
    NAMES utils/String16.h
    PATH_SUFFIXES android
    DOC "Directory holding the platform headers (utils/, log/, binder/, ...)")
find_path(ANDROID_BINDER_INCLUDE_DIR
    NAMES binder/Parcel.h
    HINTS ${ANDROID_PLATFORM_INCLUDE_DIR}
    PATH_SUFFIXES android)

set(_android_missing "")
foreach(var ANDROID_PLATFORM_INCLUDE_DIR ANDROID_BINDER_INCLUDE_DIR)
    if(NOT ${var})
        list(APPEND _android_missing ${var})
    endif()
endforeach()

function(_android_import name lib)
    find_library(ANDROID_${name}_LIBRARY NAMES ${lib} PATH_SUFFIXES android NO_CACHE)
    if(NOT ANDROID_${name}_LIBRARY)
        set(_android_missing ${_android_missing} lib${lib} PARENT_SCOPE)
        return()
    endif()
    add_library(android::${lib} SHARED IMPORTED GLOBAL)
    set_target_properties(android::${lib} PROPERTIES
        IMPORTED_LOCATION "${ANDROID_${name}_LIBRARY}"
        INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${ANDROID_PLATFORM_INCLUDE_DIR}"
        INTERFACE_INCLUDE_DIRECTORIES "${ANDROID_PLATFORM_INCLUDE_DIR}")
endfunction()

_android_import(LOG log)
_android_import(UTILS utils)
_android_import(CUTILS cutils)
_android_import(BASE base)

if(_android_missing)
    message(FATAL_ERROR
        "Android platform pieces not found: ${_android_missing}.\n"
        "Run scripts/setup-debian.sh (it installs android-liblog-dev, android-libutils-dev, "
        "android-libcutils-dev, android-libbase-dev and android-platform-frameworks-native-headers).")
endif()

# The binder headers alone (the library itself comes from the host stand-in or the device).
add_library(android::binder_headers INTERFACE IMPORTED GLOBAL)
set_target_properties(android::binder_headers PROPERTIES
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${ANDROID_BINDER_INCLUDE_DIR}"
    INTERFACE_INCLUDE_DIRECTORIES "${ANDROID_BINDER_INCLUDE_DIR}")

find_program(AIDL_EXECUTABLE aidl DOC "The platform's AIDL compiler")
