# The library reaches the secure channel by name, as on a device, and carries none of it.
# Usage: cmake -DLIBRARY=<path to libMorrowgate_listener.so> -P CheckLibraryLinkage.cmake
find_program(READELF NAMES readelf llvm-readelf REQUIRED)
# Every symbol table, not the dynamic one alone: the version script would keep a copy of the
# channel compiled into the library out of the dynamic table, and its calls would bind to it.
execute_process(COMMAND ${READELF} -d -W --syms ${LIBRARY}
    OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "readelf failed on ${LIBRARY}")
endif()
if(NOT dynamic MATCHES "\\(NEEDED\\)[^\n]*\\[libRavlinkAPI\\.so\\]")
    message(FATAL_ERROR "${LIBRARY} does not name libRavlinkAPI.so as a needed library")
endif()
string(REGEX MATCHALL "[^\n]* (FUNC|OBJECT) +(GLOBAL|WEAK|LOCAL) +[A-Z]+ +[0-9]+ Ravlink_[A-Za-z_]+"
    defined "${dynamic}")
if(defined)
    message(FATAL_ERROR "${LIBRARY} defines secure-channel symbols itself:\n${defined}")
endif()
message(STATUS "${LIBRARY} needs libRavlinkAPI.so and defines no Ravlink_ symbol")
