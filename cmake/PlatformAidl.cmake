# The .aidl files from which a device's libbinder generates the service manager's own
# interfaces (android.os.IServiceManager, IServiceCallback, IClientCallback), taken at build time
# from the binder extras tarball and made readable for Debian's aidl, which is Android 10's: it
# has no constant expressions, so "1 << 4" becomes "16". Nothing else changes.
#
#   cmake -DEXTRAS=<android11-binder-extras.tar.gz, or the directory it unpacks to> -DOUT=<dir>
#         -P PlatformAidl.cmake
#
# leaves OUT/android/os/*.aidl, for aidl -I OUT.
foreach(var EXTRAS OUT)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "PlatformAidl.cmake needs -D${var}=...")
    endif()
endforeach()
if(NOT EXISTS "${EXTRAS}")
    message(FATAL_ERROR "${EXTRAS} not found: name the binder extras tarball "
        "(android11-binder-extras.tar.gz) with MORROWGATE_BINDER_EXTRAS")
endif()

set(unpacked "${OUT}.unpacked")
file(REMOVE_RECURSE "${unpacked}")
if(IS_DIRECTORY "${EXTRAS}")
    set(searched "${EXTRAS}")
else()
    file(ARCHIVE_EXTRACT INPUT "${EXTRAS}" DESTINATION "${unpacked}"
        PATTERNS "*/libs/binder/aidl/android/os/*.aidl")
    set(searched "${unpacked}")
endif()
file(GLOB_RECURSE found "${searched}/*.aidl")
list(FILTER found INCLUDE REGEX "libs/binder/aidl/android/os/[^/]+\\.aidl$")
if(NOT found)
    message(FATAL_ERROR "${EXTRAS} holds no libs/binder/aidl/android/os/*.aidl")
endif()

file(MAKE_DIRECTORY "${OUT}/android/os")
foreach(aidl IN LISTS found)
    file(READ "${aidl}" text)
    string(REGEX MATCHALL "1 << [0-9]+" shifts "${text}")
    list(REMOVE_DUPLICATES shifts)
    foreach(shift IN LISTS shifts)
        string(REGEX REPLACE "1 << " "" bits "${shift}")
        math(EXPR value "1 << ${bits}")
        string(REPLACE "${shift}" "${value}" text "${text}")
    endforeach()
    get_filename_component(name "${aidl}" NAME)
    file(WRITE "${OUT}/android/os/${name}" "${text}")
endforeach()
file(REMOVE_RECURSE "${unpacked}")
