# Configures link_check/ with PLANTED linked into one of its targets: it must configure when
# EXPECTED is "ok", and otherwise stop with a message holding EXPECTED.
file(REMOVE_RECURSE "${BINARY_DIR}")
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G ${GENERATOR}
        -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} "-DPLANTED=${PLANTED}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
file(REMOVE_RECURSE "${BINARY_DIR}")
# CMake rewraps message text; compare with the white space folded.
string(REGEX REPLACE "[ \t\r\n]+" " " folded "${output}")
if(EXPECTED STREQUAL "ok")
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "linking '${PLANTED}' should configure; got ${result}:\n${output}")
    endif()
else()
    string(FIND "${folded}" "${EXPECTED}" found)
    if(result EQUAL 0 OR found EQUAL -1)
        message(FATAL_ERROR "linking '${PLANTED}' should stop with '${EXPECTED}'; got ${result}:\n"
            "${output}")
    endif()
endif()
