# Compiles UidNamespace.cpp with MORROWGATE_UID_NAMESPACE set to VALUE, or not defined at all when
# UNDEFINED is set: an accepted value compiles; any other fails with the message of the
# static_assert, and no value with the message of the #error.
set(includes)
foreach(dir IN LISTS INCLUDE_DIRS)
    list(APPEND includes -I${dir})
endforeach()
set(definition "-DMORROWGATE_UID_NAMESPACE=\"${VALUE}\"")
set(message "MORROWGATE_UID_NAMESPACE must be a UUID given as 8-4-4-4-12 hexadecimal digits")
if(UNDEFINED)
    set(definition "")
    set(message "MORROWGATE_UID_NAMESPACE is not defined")
endif()
execute_process(
    COMMAND ${COMPILER} -std=c++17 -fsyntax-only -Wall -Wextra -Werror ${includes}
        ${definition} ${SOURCE}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)

if(ACCEPTED)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "\"${VALUE}\" should compile; got ${result}:\n${output}")
    endif()
else()
    string(FIND "${output}" "${message}" found)
    if(result EQUAL 0 OR found EQUAL -1)
        message(FATAL_ERROR "\"${VALUE}\" should fail with '${message}'; got ${result}:\n"
            "${output}")
    endif()
endif()
