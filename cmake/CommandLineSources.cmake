# The sources of the text room (text/) that build for the device too, relative to the project
# root: the text rules (how a message shows given text, UTF-8, numbers) and the command line on
# them. Android.bp's libmorrowgate_command_line lists them all (tests/device checks it).
set(MORROWGATE_TEXT_SOURCES
    text/Number.cpp
    text/ShownText.cpp
    text/Utf8.cpp
)
set(MORROWGATE_COMMAND_LINE_OWN_SOURCES
    text/CommandLine.cpp
)
foreach(part TEXT COMMAND_LINE_OWN)
    list(TRANSFORM MORROWGATE_${part}_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/../")
endforeach()
set(MORROWGATE_COMMAND_LINE_SOURCES
    ${MORROWGATE_COMMAND_LINE_OWN_SOURCES}
    ${MORROWGATE_TEXT_SOURCES})
