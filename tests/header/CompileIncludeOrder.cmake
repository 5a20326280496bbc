# Compiles IncludeOrder.cpp with DEFINES (comma-separated macros) under -Werror: EXPECTED is "ok",
# or a text the compiler's output must contain.
string(REPLACE "," ";" DEFINES "${DEFINES}")
set(includes)
foreach(dir IN LISTS INCLUDE_DIRS)
    list(APPEND includes -I${dir})
endforeach()
set(defines)
foreach(define IN LISTS DEFINES)
    list(APPEND defines -D${define})
endforeach()
execute_process(
    COMMAND ${COMPILER} -std=c++17 -fsyntax-only -Wall -Wextra -Werror
        ${includes} -I${TEST_DIR} ${defines} ${TEST_DIR}/IncludeOrder.cpp
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
if(EXPECTED STREQUAL "ok")
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "should compile with '${DEFINES}'; got ${result}:\n${output}")
    endif()
else()
    string(FIND "${output}" "${EXPECTED}" found)
    if(result EQUAL 0 OR found EQUAL -1)
        message(FATAL_ERROR "should fail with '${EXPECTED}' given '${DEFINES}'; got ${result}:\n"
            "${output}")
    endif()
endif()
