# Compiles UidNamespace.cpp with MORROWGATE_UID_NAMESPACE set to VALUE: an accepted value
# compiles; any other fails with the message of the static_assert.
set(includes)
foreach(dir IN LISTS INCLUDE_DIRS)
    list(APPEND includes -I${dir})
endforeach()
execute_process(
    COMMAND ${COMPILER} -std=c++17 -fsyntax-only -Wall -Wextra -Werror ${includes}
        "-DMORROWGATE_UID_NAMESPACE=\"${VALUE}\"" ${SOURCE}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)

set(message "MORROWGATE_UID_NAMESPACE must be a UUID given as 8-4-4-4-12 hexadecimal digits")
if(ACCEPTED)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "\"${VALUE}\" should compile; got ${result}:\n${output}")
    endif()
else()
    string(FIND "${output}" "${message}" found)
    if(result EQUAL 0 OR found EQUAL -1)
        message(FATAL_ERROR "\"${VALUE}\" should fail with the static_assert; got ${result}:\n"
            "${output}")
    endif()
endif()
