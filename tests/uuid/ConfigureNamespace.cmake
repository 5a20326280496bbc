# Configures the namespace_setting project with VALUE and checks the outcome: an accepted value is
# reported in upper case; any other stops configuration with a message that names the form.
file(REMOVE_RECURSE "${BINARY_DIR}")
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G ${GENERATOR}
        -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} "-DMORROWGATE_UID_NAMESPACE=${VALUE}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
file(REMOVE_RECURSE "${BINARY_DIR}")

if(ACCEPTED)
    string(TOUPPER "${VALUE}" upper)
    if(NOT result EQUAL 0 OR NOT output MATCHES "UID namespace: ${upper}\n")
        message(FATAL_ERROR "\"${VALUE}\" should configure as ${upper}; got ${result}:\n${output}")
    endif()
else()
    if(result EQUAL 0)
        message(FATAL_ERROR "\"${VALUE}\" should stop configuration; it passed:\n${output}")
    endif()
    # CMake rewraps message text; compare with the white space folded.
    string(REGEX REPLACE "[ \t\r\n]+" " " folded "${output}")
    string(FIND "${folded}" "MORROWGATE_UID_NAMESPACE is \"${VALUE}\", which is not a UUID" named)
    string(FIND "${folded}" "Give it as 8-4-4-4-12 hexadecimal digits" form)
    if(named EQUAL -1 OR form EQUAL -1)
        message(FATAL_ERROR "\"${VALUE}\" failed without the expected message:\n${output}")
    endif()
endif()
