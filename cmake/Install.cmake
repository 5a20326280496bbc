# Installs the library for host projects: the library with its soname links, the public header,
# morrowgate-uuid, a pkg-config file and a CMake package (find_package(Morrowgate_listener)
# gives Morrowgate::listener).
#
# On this host the library needs libRavlinkAPI.so and libbinder.so at run time, which a device
# provides; the host stand-ins are installed beside it as separate libraries (component
# host_standins), so a project built against the installed tree also runs.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(MORROWGATE_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Morrowgate_listener)

# Installed binaries find their neighbours through $ORIGIN, and the platform libraries Debian
# keeps outside the loader's path (liblog, libutils under <libdir>/android) through the link path.
set_target_properties(Morrowgate_listener PROPERTIES
    INSTALL_RPATH "$ORIGIN"
    INSTALL_RPATH_USE_LINK_PATH TRUE)
install(TARGETS Morrowgate_listener
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        COMPONENT library
        NAMELINK_COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/UIDLookupListener.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    COMPONENT development)

foreach(standin RavlinkAPI binder)
    if(TARGET ${standin})
        set_target_properties(${standin} PROPERTIES
            INSTALL_RPATH "$ORIGIN"
            INSTALL_RPATH_USE_LINK_PATH TRUE)
        install(TARGETS ${standin}
            LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT host_standins)
    endif()
endforeach()

if(TARGET morrowgate-uuid)
    file(RELATIVE_PATH _bin_to_lib
        /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
    set_target_properties(morrowgate-uuid PROPERTIES
        INSTALL_RPATH "$ORIGIN/${_bin_to_lib}"
        INSTALL_RPATH_USE_LINK_PATH TRUE)
    install(TARGETS morrowgate-uuid RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
endif()

# CMake package. The imported target is written by hand rather than exported: the library's
# private links name the host stand-ins' build targets, which are not made to be exported, and a
# consumer of a shared library needs none of them.
set(_library ${CMAKE_SHARED_LIBRARY_PREFIX}Morrowgate_listener${CMAKE_SHARED_LIBRARY_SUFFIX})
set(MORROWGATE_LIBRARY_FILE ${_library}.${PROJECT_VERSION})
set(MORROWGATE_LIBRARY_SONAME ${_library}.${PROJECT_VERSION_MAJOR})
configure_package_config_file(
    ${CMAKE_CURRENT_LIST_DIR}/Morrowgate_listenerConfig.cmake.in
    ${PROJECT_BINARY_DIR}/Morrowgate_listenerConfig.cmake
    INSTALL_DESTINATION ${MORROWGATE_INSTALL_CMAKEDIR}
    PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(
    ${PROJECT_BINARY_DIR}/Morrowgate_listenerConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
install(FILES
        ${PROJECT_BINARY_DIR}/Morrowgate_listenerConfig.cmake
        ${PROJECT_BINARY_DIR}/Morrowgate_listenerConfigVersion.cmake
    DESTINATION ${MORROWGATE_INSTALL_CMAKEDIR}
    COMPONENT development)

# pkg-config file, relocatable: the prefix is found from the file's own place, since
# `cmake --install --prefix` may choose it after configuring.
file(RELATIVE_PATH MORROWGATE_PC_TO_PREFIX
    /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" MORROWGATE_PC_TO_PREFIX "${MORROWGATE_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/morrowgate_listener.pc.in
    ${PROJECT_BINARY_DIR}/morrowgate_listener.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/morrowgate_listener.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT development)
