# The service manager's .aidl files of the platform tree, made readable for Debian's aidl, which
# is Android 10's: it has no constant expressions, so "1 << 4" becomes "16". Nothing else
# changes; libbinder's own generated code comes from them, as in the platform's build.
#
#   cmake -DAIDL_DIR=<tree>/libs/binder/aidl -DOUT=<dir> -P OsAidl.cmake
#
# leaves OUT/android/os/*.aidl, for aidl -I OUT.
foreach(var AIDL_DIR OUT)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "OsAidl.cmake needs -D${var}=...")
    endif()
endforeach()
file(GLOB found "${AIDL_DIR}/android/os/*.aidl")
if(NOT found)
    message(FATAL_ERROR "${AIDL_DIR} holds no android/os/*.aidl")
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
