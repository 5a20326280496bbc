# Compiles IncludeOrder.cpp with DEFINES (comma-separated macros) under -Werror: EXPECTED is "ok",
# or a text the compiler's output must contain.
include(${CMAKE_CURRENT_LIST_DIR}/../support/ExpectOutcome.cmake)
string(REPLACE "," ";" DEFINES "${DEFINES}")
set(includes)
foreach(dir IN LISTS INCLUDE_DIRS)
    list(APPEND includes -I${dir})
endforeach()
set(defines)
foreach(define IN LISTS DEFINES)
    list(APPEND defines -D${define})
endforeach()
set(outcome)
if(NOT EXPECTED STREQUAL "ok")
    set(outcome FAILS_WITH "${EXPECTED}")
endif()
expect_outcome(WHAT "compiling with '${DEFINES}'" ${outcome}
    COMMAND ${COMPILER} -std=c++17 -fsyntax-only -Wall -Wextra -Werror
        ${includes} -I${TEST_DIR} ${defines} ${TEST_DIR}/IncludeOrder.cpp)
