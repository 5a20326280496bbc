# The fixed ids of the platform's android_filesystem_config.h, by the names Android gives them:
# the header's own comment says that "#define AID_FOO_BAR 6666" becomes the name "foo_bar", save
# for the exceptions it lists (mediacodec, mediaex, mediadrm), which are such names without
# their underscores. Ranges (AID_..._START, AID_..._END) are no names. Which of the names are
# system uids is the identity rules' to say, not this file's: it keeps every value.
#
# Another release's header can be given with -DANDROID_FILESYSTEM_CONFIG_HEADER=PATH.

find_file(ANDROID_FILESYSTEM_CONFIG_HEADER
    NAMES private/android_filesystem_config.h cutils/android_filesystem_config.h
    HINTS ${ANDROID_PLATFORM_INCLUDE_DIR}
    PATH_SUFFIXES android
    DOC "The platform's android_filesystem_config.h, whose fixed ids morrowgate-uuid names")
if(NOT ANDROID_FILESYSTEM_CONFIG_HEADER)
    message(FATAL_ERROR "android_filesystem_config.h not found: run scripts/setup-debian.sh (it "
        "installs android-platform-system-core-headers), or give "
        "-DANDROID_FILESYSTEM_CONFIG_HEADER=PATH")
endif()

# Sets <names_var> and <values_var> to the lists of names and their values, in the header's
# order.
function(morrowgate_android_ids header names_var values_var)
    file(READ "${header}" text)
    set(exceptions "")
    if(text MATCHES "with the exception of:([^/]*)Whose friendly names")
        string(REGEX MATCHALL "[a-z0-9_]+" exceptions "${CMAKE_MATCH_1}")
    endif()
    file(STRINGS "${header}" defines REGEX "^[ \t]*#[ \t]*define[ \t]+AID_[A-Z0-9_]+[ \t]+[0-9]+")
    set(names "")
    set(values "")
    set(used "")
    foreach(line IN LISTS defines)
        string(REGEX MATCH "AID_([A-Z0-9_]+)[ \t]+([0-9]+)" _ "${line}")
        string(CONCAT define "${CMAKE_MATCH_1}")  # set() would read CACHE as its keyword
        string(CONCAT value "${CMAKE_MATCH_2}")
        if(define MATCHES "_(START|END)$")
            continue()
        endif()
        string(TOLOWER "${define}" name)
        string(REPLACE "_" "" squeezed "${name}")
        if(squeezed IN_LIST exceptions AND NOT name STREQUAL squeezed)
            if(squeezed IN_LIST used)
                message(FATAL_ERROR "${header}: the exception ${squeezed} fits two ids")
            endif()
            list(APPEND used ${squeezed})
            string(CONCAT name "${squeezed}")
        endif()
        if(name IN_LIST names)
            message(FATAL_ERROR "${header}: the name ${name} stands for two ids")
        endif()
        list(APPEND names ${name})
        list(APPEND values ${value})
    endforeach()
    foreach(exception IN LISTS exceptions)
        if(NOT exception IN_LIST used AND NOT exception IN_LIST names)
            message(FATAL_ERROR "${header}: the exception ${exception} fits no id")
        endif()
    endforeach()
    if(NOT names)
        message(FATAL_ERROR "${header} defines no AID_ names")
    endif()
    set(${names_var} ${names} PARENT_SCOPE)
    set(${values_var} ${values} PARENT_SCOPE)
endfunction()
