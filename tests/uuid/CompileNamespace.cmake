# Compiles UidNamespace.cpp with MORROWGATE_UID_NAMESPACE set to VALUE, or not defined at all when
# UNDEFINED is set: an accepted value compiles; any other fails with the message of the
# static_assert, and no value with the message of the #error.
include(${CMAKE_CURRENT_LIST_DIR}/../support/ExpectOutcome.cmake)
set(includes)
foreach(dir IN LISTS INCLUDE_DIRS)
    list(APPEND includes -I${dir})
endforeach()
set(definition "-DMORROWGATE_UID_NAMESPACE=\"${VALUE}\"")
set(outcome FAILS_WITH
    "MORROWGATE_UID_NAMESPACE must be a UUID given as 8-4-4-4-12 hexadecimal digits")
if(UNDEFINED)
    set(definition "")
    set(outcome FAILS_WITH "MORROWGATE_UID_NAMESPACE is not defined")
elseif(ACCEPTED)
    set(outcome)
endif()
expect_outcome(WHAT "compiling with \"${VALUE}\"" ${outcome}
    COMMAND ${COMPILER} -std=c++17 -fsyntax-only -Wall -Wextra -Werror ${includes}
        ${definition} ${SOURCE})
