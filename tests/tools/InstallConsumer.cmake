# Installs the build into a fresh prefix, checks what landed there, and builds and runs a tiny
# consumer through the CMake package and through pkg-config.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DLIBDIR=... -DBINDIR=...
#         -DINCLUDEDIR=... -DGENERATOR=... -DCXX=... -DCXX_FLAGS=... -DLINKER_FLAGS=...
#         [-DTOOLCHAIN_FILE=... -DEMULATOR=word|word|...] -P InstallConsumer.cmake
# A cross build's consumer is built with its toolchain and run, like the tool, in its emulator.

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out
                    ERROR_VARIABLE err)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}\n${err}")
    endif()
    set(run_output "${out}" PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" emulator "${EMULATOR}")

file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

foreach(file
        ${LIBDIR}/libMorrowgate_listener.so
        ${LIBDIR}/libMorrowgate_listener.so.1
        ${LIBDIR}/libRavlinkAPI.so
        ${LIBDIR}/libbinder.so
        ${INCLUDEDIR}/UIDLookupListener.h
        ${BINDIR}/morrowgate-uuid
        ${LIBDIR}/pkgconfig/morrowgate_listener.pc
        ${LIBDIR}/cmake/Morrowgate_listener/Morrowgate_listenerConfig.cmake
        ${LIBDIR}/cmake/Morrowgate_listener/Morrowgate_listenerConfigVersion.cmake)
    if(NOT EXISTS "${prefix}/${file}")
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()
foreach(link libMorrowgate_listener.so libMorrowgate_listener.so.1)
    if(NOT IS_SYMLINK "${prefix}/${LIBDIR}/${link}")
        message(FATAL_ERROR "${link} is not a soname link")
    endif()
endforeach()

# The installed tool runs from the installed tree alone.
run(${emulator} "${prefix}/${BINDIR}/morrowgate-uuid" --uid 0)
set(expected "${run_output}")
if(NOT expected MATCHES "^[0-9A-F]+-[0-9A-F]+-[0-9A-F]+-[0-9A-F]+-[0-9A-F]+\n$")
    message(FATAL_ERROR "installed morrowgate-uuid printed: ${expected}")
endif()

set(common_options -G "${GENERATOR}" "-DCMAKE_CXX_COMPILER=${CXX}"
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}"
    "-DCMAKE_PREFIX_PATH=${prefix}")
if(TOOLCHAIN_FILE)
    list(APPEND common_options "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}")
endif()
# A toolchain may reset PKG_CONFIG_PATH; FindPkgConfig searches CMAKE_PREFIX_PATH as well.
set(ENV{PKG_CONFIG_PATH} "${prefix}/${LIBDIR}/pkgconfig")
foreach(kind cmake-package pkg-config)
    set(build "${WORK_DIR}/${kind}")
    run(${CMAKE_COMMAND} -S "${CONSUMER_DIR}/${kind}" -B "${build}" ${common_options})
    run(${CMAKE_COMMAND} --build "${build}")
    run(${emulator} "${build}/consumer")
    if(NOT run_output STREQUAL expected)
        message(FATAL_ERROR "${kind} consumer printed '${run_output}', the tool '${expected}'")
    endif()
    message(STATUS "${kind} consumer: ${run_output}")
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
