# Configures the namespace_setting project with VALUE and checks the outcome: an accepted value is
# reported in upper case; any other stops configuration with a message that names the form.
include(${CMAKE_CURRENT_LIST_DIR}/../support/ExpectOutcome.cmake)
string(TOUPPER "${VALUE}" upper)
set(outcome PRINTS "UID namespace: ${upper}\n")
if(NOT ACCEPTED)
    set(outcome FAILS_WITH "MORROWGATE_UID_NAMESPACE is \"${VALUE}\", which is not a UUID"
        "Give it as 8-4-4-4-12 hexadecimal digits")
endif()
expect_outcome(WHAT "configuring with \"${VALUE}\"" ${outcome} SCRATCH "${BINARY_DIR}"
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G ${GENERATOR}
        -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} "-DMORROWGATE_UID_NAMESPACE=${VALUE}")
