# The sources of libMorrowgate_listener, relative to the project root.
set(MORROWGATE_LIBRARY_SOURCES
    listener/UIDLookupListener.cpp
    listener/RequestLoop.cpp
    listener/StopHandshake.cpp
    listener/UidLookup.cpp
    listener/UuidUtils.cpp
    listener/UidNamespace.cpp
    appinfo/GetAppInfoForTA.cpp
    appinfo/IGetClientAppInfo.cpp
)
list(TRANSFORM MORROWGATE_LIBRARY_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/../")
