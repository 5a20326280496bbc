# The sources of libMorrowgate_listener, relative to the project root, in three parts:
#   LISTENER   the listener and the client-app-info client, which only the library builds;
#   IDENTITY   the identity room's rules and UUID operations, built once and linked into the
#              library and into the tools, which need nothing else of it;
#   NAMESPACE  the identity room's UID_NAMESPACE, the build's, likewise shared with the tools.
# MORROWGATE_LIBRARY_SOURCES is all of them, as Android.bp lists them. The library is linked with
# MORROWGATE_LIBRARY_VERSION_SCRIPT, which decides what it exports, in Android.bp too.
set(MORROWGATE_LISTENER_SOURCES
    listener/UIDLookupListener.cpp
    listener/RequestLoop.cpp
    listener/StopHandshake.cpp
    listener/UidLookup.cpp
    listener/AppInfoWorker.cpp
    listener/ExportedUuidOperations.cpp
    appinfo/GetAppInfoForTA.cpp
    appinfo/IGetClientAppInfo.cpp
)
set(MORROWGATE_IDENTITY_SOURCES
    identity/Identity.cpp
    identity/UuidUtils.cpp
)
set(MORROWGATE_NAMESPACE_SOURCES
    identity/UidNamespace.cpp
)
foreach(part LISTENER IDENTITY NAMESPACE)
    list(TRANSFORM MORROWGATE_${part}_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/../")
endforeach()
set(MORROWGATE_LIBRARY_SOURCES
    ${MORROWGATE_LISTENER_SOURCES}
    ${MORROWGATE_IDENTITY_SOURCES}
    ${MORROWGATE_NAMESPACE_SOURCES})
set(MORROWGATE_LIBRARY_VERSION_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/../abi/libMorrowgate_listener.map")
cmake_path(NORMAL_PATH MORROWGATE_LIBRARY_VERSION_SCRIPT)
