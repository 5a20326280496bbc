# The sources of the command-line room (cmdline/), relative to the project root; Android.bp's
# libmorrowgate_command_line lists the same (tests/device checks it).
set(MORROWGATE_COMMAND_LINE_SOURCES
    cmdline/CommandLine.cpp
)
list(TRANSFORM MORROWGATE_COMMAND_LINE_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/../")
