# The sources of morrowgate_listenerd, relative to the project root; Android.bp lists the same
# (tests/device checks it).
set(MORROWGATE_DAEMON_CORE_SOURCES
    daemon/DaemonEvents.cpp
    daemon/DaemonOptions.cpp
    daemon/ListenerDaemon.cpp
    daemon/ServiceWatcher.cpp
    daemon/StopSignals.cpp
)
set(MORROWGATE_DAEMON_MAIN_SOURCE daemon/main.cpp)
list(TRANSFORM MORROWGATE_DAEMON_CORE_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/../")
list(TRANSFORM MORROWGATE_DAEMON_MAIN_SOURCE PREPEND "${CMAKE_CURRENT_LIST_DIR}/../")
set(MORROWGATE_DAEMON_SOURCES ${MORROWGATE_DAEMON_MAIN_SOURCE} ${MORROWGATE_DAEMON_CORE_SOURCES})
