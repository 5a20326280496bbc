# A room's CMakeLists.txt ends with this call, naming what from outside the room its targets may
# link; configuring stops when a target of that directory links anything else.
function(morrowgate_room_may_link)
    get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        set(links "")
        foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
            get_target_property(value ${target} ${property})
            if(value)
                list(APPEND links ${value})
            endif()
        endforeach()
        foreach(link IN LISTS links)
            # $<BUILD_INTERFACE:x> and $<LINK_ONLY:x> link x.
            string(REGEX REPLACE "^\\$<[A-Z_]+:([^<>]*)>$" "\\1" link "${link}")
            if(NOT link IN_LIST targets AND NOT link IN_LIST ARGN)
                message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: ${target} links ${link}, "
                    "which this room does not state it may link (it may: ${ARGN})")
            endif()
        endforeach()
    endforeach()
endfunction()
