# Configures link_check/ with PLANTED linked into one of its targets: it must configure when
# EXPECTED is "ok", and otherwise stop with a message holding EXPECTED.
include(${CMAKE_CURRENT_LIST_DIR}/../support/ExpectOutcome.cmake)
set(outcome)
if(NOT EXPECTED STREQUAL "ok")
    set(outcome FAILS_WITH "${EXPECTED}")
endif()
expect_outcome(WHAT "configuring with '${PLANTED}' linked" ${outcome} SCRATCH "${BINARY_DIR}"
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G ${GENERATOR}
        -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} "-DPLANTED=${PLANTED}")
