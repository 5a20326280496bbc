# The outcome of a command a test script runs, for the scripts that compile or configure with a
# planted fault and check what happens.
#
# expect_outcome(WHAT <what is run> COMMAND <command...>
#                [FAILS_WITH <text>...] [PRINTS <text>] [SCRATCH <directory>])
#   Without FAILS_WITH the command must succeed and, with PRINTS, print the text; with
#   FAILS_WITH it must fail, printing each text. Failure texts are found with white space
#   folded, since CMake rewraps the text of its messages. SCRATCH is removed before and after.
function(expect_outcome)
    cmake_parse_arguments(E "" "WHAT;PRINTS;SCRATCH" "COMMAND;FAILS_WITH" ${ARGN})
    if(E_SCRATCH)
        file(REMOVE_RECURSE "${E_SCRATCH}")
    endif()
    execute_process(
        COMMAND ${E_COMMAND}
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(E_SCRATCH)
        file(REMOVE_RECURSE "${E_SCRATCH}")
    endif()
    if("${E_FAILS_WITH}" STREQUAL "")
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "${E_WHAT} should succeed; got ${result}:\n${output}")
        endif()
        if(DEFINED E_PRINTS)
            string(FIND "${output}" "${E_PRINTS}" found)
            if(found EQUAL -1)
                message(FATAL_ERROR "${E_WHAT} should print '${E_PRINTS}':\n${output}")
            endif()
        endif()
        return()
    endif()
    string(REGEX REPLACE "[ \t\r\n]+" " " folded "${output}")
    foreach(text IN LISTS E_FAILS_WITH)
        string(FIND "${folded}" "${text}" found)
        if(result EQUAL 0 OR found EQUAL -1)
            message(FATAL_ERROR "${E_WHAT} should fail with '${text}'; got ${result}:\n${output}")
        endif()
    endforeach()
endfunction()
