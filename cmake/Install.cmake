# Installs the library for host projects: the library with its soname links, the public header,
# and in <includedir>/morrowgate/ the identity room's records and namespace that it includes and
# the headers a client-app-info service is built on (IGetClientAppInfo.h and the service's
# name); morrowgate-uuid, a pkg-config file and a CMake package (find_package(Morrowgate_listener)
# gives Morrowgate::listener). Components: library, development, tool, host_standins.
#
# The library needs libRavlinkAPI.so and libbinder.so at run time, which a device provides. The
# host stand-ins for them are installed only when asked (MORROWGATE_INSTALL_HOST_STANDINS), and
# then in a folder of their own, found through the library's rpath: never beside the system's
# libraries, which a prefix such as /usr/local would put them among. morrowgate-uuid needs
# neither; it carries the identity unit and needs libcrypto alone.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

if(MORROWGATE_INSTALL_HOST_STANDINS AND NOT (TARGET RavlinkAPI AND TARGET binder))
    message(FATAL_ERROR "MORROWGATE_INSTALL_HOST_STANDINS is set, but this build has no stand-ins")
endif()

set(MORROWGATE_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Morrowgate_listener)
set(MORROWGATE_INSTALL_STANDINSDIR ${CMAKE_INSTALL_LIBDIR}/morrowgate/host-standins)

# The platform libraries Debian keeps outside the loader's path (liblog, libutils under
# <libdir>/android) are found through the link path; the stand-ins, when installed, from the
# library's own place.
set(_library_rpath "")
if(MORROWGATE_INSTALL_HOST_STANDINS)
    file(RELATIVE_PATH _lib_to_standins
        /prefix/${CMAKE_INSTALL_LIBDIR} /prefix/${MORROWGATE_INSTALL_STANDINSDIR})
    set(_library_rpath "$ORIGIN/${_lib_to_standins}")
endif()
set_target_properties(Morrowgate_listener PROPERTIES
    INSTALL_RPATH "${_library_rpath}"
    INSTALL_RPATH_USE_LINK_PATH TRUE)
install(TARGETS Morrowgate_listener
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        COMPONENT library
        NAMELINK_COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/UIDLookupListener.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    COMPONENT development)
install(FILES
        ${PROJECT_SOURCE_DIR}/identity/include/morrowgate/TeeClientRecords.h
        ${PROJECT_SOURCE_DIR}/identity/include/morrowgate/UidNamespace.h
        ${PROJECT_SOURCE_DIR}/appinfo/include/morrowgate/ClientAppInfoService.h
        ${PROJECT_SOURCE_DIR}/appinfo/include/morrowgate/IGetClientAppInfo.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/morrowgate
    COMPONENT development)

if(MORROWGATE_INSTALL_HOST_STANDINS)
    foreach(standin RavlinkAPI RavlinkHost binder)
        set_target_properties(${standin} PROPERTIES
            INSTALL_RPATH "$ORIGIN"
            INSTALL_RPATH_USE_LINK_PATH TRUE)
        install(TARGETS ${standin}
            LIBRARY DESTINATION ${MORROWGATE_INSTALL_STANDINSDIR} COMPONENT host_standins)
    endforeach()
endif()

if(TARGET morrowgate-uuid)
    install(TARGETS morrowgate-uuid RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
    install(PROGRAMS ${MORROWGATE_UUID_SCRIPT} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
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
    PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR MORROWGATE_INSTALL_STANDINSDIR)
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
# With the stand-ins installed, the linker must be shown their folder to link a program against
# the library; the library's rpath finds them at run time.
set(MORROWGATE_PC_STANDINS_NOTE "")
set(MORROWGATE_PC_STANDINS_VARIABLE "")
set(MORROWGATE_PC_STANDINS_LIBS "")
if(MORROWGATE_INSTALL_HOST_STANDINS)
    set(MORROWGATE_PC_STANDINS_NOTE
        "\n# This install carries host stand-ins for both in host_standins_dir.")
    set(MORROWGATE_PC_STANDINS_VARIABLE "\nhost_standins_dir=\${libdir}/${_lib_to_standins}")
    set(MORROWGATE_PC_STANDINS_LIBS " -Wl,-rpath-link,\${host_standins_dir}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/morrowgate_listener.pc.in
    ${PROJECT_BINARY_DIR}/morrowgate_listener.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/morrowgate_listener.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT development)
