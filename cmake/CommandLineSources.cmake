# The sources of the command-line room (cmdline/), and of the identity room's text rules it
# shows arguments with (identity/text/), relative to the project root. Android.bp's
# libmorrowgate_command_line lists them all (tests/device checks it), since the device needs the
# text rules for the command line alone.
set(MORROWGATE_TEXT_SOURCES
    identity/text/ShownText.cpp
    identity/text/Utf8.cpp
)
set(MORROWGATE_COMMAND_LINE_OWN_SOURCES
    cmdline/CommandLine.cpp
)
foreach(part TEXT COMMAND_LINE_OWN)
    list(TRANSFORM MORROWGATE_${part}_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/../")
endforeach()
set(MORROWGATE_COMMAND_LINE_SOURCES
    ${MORROWGATE_COMMAND_LINE_OWN_SOURCES}
    ${MORROWGATE_TEXT_SOURCES})
