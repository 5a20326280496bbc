# Installs the library in both layouts, checks what landed where, and builds and runs a tiny
# consumer through the CMake package and through pkg-config, with a client-app-info service on the
# installed IGetClientAppInfo.h that answers one request through the binder; then installs the
# library and tool components alone and checks that morrowgate-uuid runs without either host
# stand-in.
#
# The build under test gives one layout (its MORROWGATE_INSTALL_HOST_STANDINS); the other comes
# from a second, small build of the same sources with the option turned over:
#   standins off  nothing of the stand-ins is installed; a consumer is linked and run against the
#                 build's own stand-ins, playing the device's libraries, from outside the tree;
#   standins on   they are installed in <libdir>/morrowgate/host-standins, and the installed
#                 tree alone links and runs a consumer.
#
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DLIBDIR=...
#         -DBINDIR=... -DINCLUDEDIR=... -DSOVERSION=... -DSTANDINS=ON|OFF -DNAMESPACE=...
#         -DGENERATOR=... -DBUILD_TYPE=... -DCC=... -DCXX=... -DC_FLAGS=... -DCXX_FLAGS=...
#         -DLINKER_FLAGS=... -DSHARED_LINKER_FLAGS=... [-DTOOLCHAIN_FILE=... -DEMULATOR=word|word|...
#         -DARM64_EXTRA_ROOT=...] -P InstallConsumer.cmake
# A cross build's programs are built with its toolchain and run in its emulator.
cmake_minimum_required(VERSION 3.25)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out
                    ERROR_VARIABLE err)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}\n${err}")
    endif()
    set(run_output "${out}" PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" emulator "${EMULATOR}")
find_program(READELF NAMES readelf llvm-readelf REQUIRED)
find_program(PYTHON3 NAMES python3 REQUIRED)
set(standins_dir "${LIBDIR}/morrowgate/host-standins")
set(standin_files libRavlinkAPI.so libRavlinkHost.so libbinder.so)

# Runs a built program, in the emulator if there is one, with the loader searching |dirs| first.
function(launch dirs)
    set(command ${emulator})
    if(dirs)
        list(JOIN dirs ":" path)
        # qemu passes its environment on to the program, unless told to set the variable itself.
        set(extended FALSE)
        set(words "")
        foreach(word IN LISTS command)
            if(word MATCHES "^LD_LIBRARY_PATH=(.*)$")
                set(word "LD_LIBRARY_PATH=${path}:${CMAKE_MATCH_1}")
                set(extended TRUE)
            endif()
            list(APPEND words "${word}")
        endforeach()
        set(command ${words})
        if(NOT extended)
            set(command ${CMAKE_COMMAND} -E env "LD_LIBRARY_PATH=${path}" ${command})
        endif()
    endif()
    run(${command} ${ARGN})
    set(run_output "${run_output}" PARENT_SCOPE)
endfunction()

function(needed_libraries file)
    run(${READELF} -d -W "${file}")
    string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]*\\]" entries "${run_output}")
    set(names "")
    foreach(entry IN LISTS entries)
        string(REGEX REPLACE ".*\\[(.*)\\]$" "\\1" name "${entry}")
        list(APPEND names "${name}")
    endforeach()
    set(needed "${names}" PARENT_SCOPE)
endfunction()

function(expect_uuid_text text what)
    if(NOT text MATCHES "^[0-9A-F]+-[0-9A-F]+-[0-9A-F]+-[0-9A-F]+-[0-9A-F]+\n$")
        message(FATAL_ERROR "${what} printed: '${text}'")
    endif()
endfunction()

# Installs |build| whole into |prefix| and checks the layout |standins| asks for.
function(check_full_install build standins prefix)
    file(REMOVE_RECURSE "${prefix}")
    run(${CMAKE_COMMAND} --install "${build}" --prefix "${prefix}")
    foreach(file
            ${LIBDIR}/libMorrowgate_listener.so
            ${LIBDIR}/libMorrowgate_listener.so.${SOVERSION}
            ${INCLUDEDIR}/UIDLookupListener.h
            ${INCLUDEDIR}/morrowgate/TeeClientRecords.h
            ${INCLUDEDIR}/morrowgate/UidNamespace.h
            ${INCLUDEDIR}/morrowgate/ClientAppInfoService.h
            ${INCLUDEDIR}/morrowgate/IGetClientAppInfo.h
            ${BINDIR}/morrowgate-uuid
            ${BINDIR}/morrowgate-uuid.py
            ${LIBDIR}/pkgconfig/morrowgate_listener.pc
            ${LIBDIR}/cmake/Morrowgate_listener/Morrowgate_listenerConfig.cmake
            ${LIBDIR}/cmake/Morrowgate_listener/Morrowgate_listenerConfigVersion.cmake)
        if(NOT EXISTS "${prefix}/${file}")
            message(FATAL_ERROR "not installed: ${file}")
        endif()
    endforeach()
    foreach(link libMorrowgate_listener.so libMorrowgate_listener.so.${SOVERSION})
        if(NOT IS_SYMLINK "${prefix}/${LIBDIR}/${link}")
            message(FATAL_ERROR "${link} is not a soname link")
        endif()
    endforeach()

    # The stand-ins are in their own folder or nowhere, and the library looks for them there.
    set(found "")
    foreach(name IN LISTS standin_files)
        file(GLOB_RECURSE copies RELATIVE "${prefix}" "${prefix}/*${name}*")
        list(APPEND found ${copies})
    endforeach()
    set(expected "")
    if(standins)
        foreach(name IN LISTS standin_files)
            list(APPEND expected "${standins_dir}/${name}")
        endforeach()
    endif()
    list(SORT found)
    list(SORT expected)
    if(NOT found STREQUAL expected)
        message(FATAL_ERROR "stand-ins installed: '${found}', expected: '${expected}'")
    endif()
    run(${READELF} -d -W "${prefix}/${LIBDIR}/libMorrowgate_listener.so")
    string(REGEX MATCH "\\(RUNPATH\\)[^\n]*" runpath "${run_output}")
    string(FIND "${runpath}" "[$ORIGIN/morrowgate/host-standins" private_rpath)
    if(standins AND private_rpath EQUAL -1)
        message(FATAL_ERROR "the library does not look for the stand-ins beside it: ${runpath}")
    elseif(NOT standins AND runpath MATCHES "ORIGIN")
        message(FATAL_ERROR "the library looks beside itself without stand-ins: ${runpath}")
    endif()

    # The installed tool runs from the installed tree alone.
    launch("" "${prefix}/${BINDIR}/morrowgate-uuid" --uid 0)
    set(tool_output "${run_output}")
    expect_uuid_text("${tool_output}" "installed morrowgate-uuid")

    # Without stand-ins in the tree, the build's own play the device's libraries: the linker is
    # shown them, and so is the loader.
    set(device_dirs "")
    set(device_binder_dir "")
    set(linker_flags "${LINKER_FLAGS}")
    if(NOT standins)
        set(device_dirs "${build}/host/ravlink" "${build}/host/binder")
        set(device_binder_dir "${build}/host/binder")
        foreach(dir IN LISTS device_dirs)
            string(APPEND linker_flags " -Wl,-rpath-link,${dir}")
        endforeach()
    endif()
    set(options -G "${GENERATOR}" "-DCMAKE_CXX_COMPILER=${CXX}"
        "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${linker_flags}"
        "-DCMAKE_PREFIX_PATH=${prefix}" "-DDEVICE_BINDER_DIR=${device_binder_dir}")
    if(TOOLCHAIN_FILE)
        list(APPEND options "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}")
    endif()
    # A toolchain may reset PKG_CONFIG_PATH; FindPkgConfig searches CMAKE_PREFIX_PATH as well.
    set(ENV{PKG_CONFIG_PATH} "${prefix}/${LIBDIR}/pkgconfig")
    foreach(kind cmake-package pkg-config)
        set(consumer "${prefix}-${kind}")
        run(${CMAKE_COMMAND} -S "${CONSUMER_DIR}/${kind}" -B "${consumer}" ${options})
        run(${CMAKE_COMMAND} --build "${consumer}")
        launch("${device_dirs}" "${consumer}/consumer")
        if(NOT run_output STREQUAL tool_output)
            message(FATAL_ERROR
                "${kind} consumer printed '${run_output}', the tool '${tool_output}'")
        endif()
        message(STATUS "standins ${standins}, ${kind} consumer: ${run_output}")
        launch("${device_dirs}" "${consumer}/service")
        message(STATUS "standins ${standins}, ${kind} service: ${run_output}")
        set(expected "uid 10000: ok 1, com.example.consumer, digest ")
        string(APPEND expected "000102030405060708090a0b0c0d0e0f10111213\n")
        if(NOT run_output STREQUAL expected)
            message(FATAL_ERROR "${kind} service printed '${run_output}', not '${expected}'")
        endif()
    endforeach()
endfunction()

# Installs only the library and the tool: morrowgate-uuid runs and needs neither stand-in.
function(check_tool_alone build prefix)
    file(REMOVE_RECURSE "${prefix}")
    foreach(component library tool)
        run(${CMAKE_COMMAND} --install "${build}" --prefix "${prefix}" --component ${component})
    endforeach()
    set(tool "${prefix}/${BINDIR}/morrowgate-uuid")
    launch("" "${tool}" --uid 1000)
    expect_uuid_text("${run_output}" "morrowgate-uuid installed with the library alone")
    # The reference script comes with it, and carries the same namespace.
    set(tool_output "${run_output}")
    run(${PYTHON3} "${prefix}/${BINDIR}/morrowgate-uuid.py" --uid 1000)
    if(NOT run_output STREQUAL tool_output)
        message(FATAL_ERROR
            "installed morrowgate-uuid.py printed '${run_output}', the tool '${tool_output}'")
    endif()
    needed_libraries("${tool}")
    # libcrypto is all it needs beyond the C and C++ libraries (and a sanitizer's runtime): no
    # platform library, no stand-in, not the listener library.
    foreach(name IN LISTS needed)
        if(NOT name MATCHES
               "^(lib(crypto|c|m|pthread|dl|rt|stdc\\+\\+|c\\+\\+|gcc_s|asan|ubsan|tsan)\\.so|ld-linux)")
            message(FATAL_ERROR "morrowgate-uuid needs ${name}: ${needed}")
        endif()
    endforeach()
    if(NOT emulator)
        run(ldd "${tool}")
        if(run_output MATCHES "libRavlinkAPI|libbinder|not found")
            message(FATAL_ERROR "ldd morrowgate-uuid:\n${run_output}")
        endif()
    endif()
    message(STATUS "morrowgate-uuid alone needs: ${needed}")
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")

check_full_install("${BUILD_DIR}" ${STANDINS} "${WORK_DIR}/prefix")
check_tool_alone("${BUILD_DIR}" "${WORK_DIR}/tool-alone")

# The other layout, from a build of only what is installed.
if(STANDINS)
    set(other OFF)
else()
    set(other ON)
endif()
set(other_build "${WORK_DIR}/build-standins-${other}")
set(configure -S "${SOURCE_DIR}" -B "${other_build}" -G "${GENERATOR}"
    "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}" "-DCMAKE_C_COMPILER=${CC}" "-DCMAKE_CXX_COMPILER=${CXX}"
    "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}" "-DCMAKE_SHARED_LINKER_FLAGS=${SHARED_LINKER_FLAGS}"
    "-DMORROWGATE_UID_NAMESPACE=${NAMESPACE}" -DMORROWGATE_BUILD_TESTS=OFF
    -DMORROWGATE_BUILD_FUZZERS=OFF "-DMORROWGATE_INSTALL_HOST_STANDINS=${other}")
if(TOOLCHAIN_FILE)
    list(APPEND configure "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}")
endif()
if(ARM64_EXTRA_ROOT)
    list(APPEND configure "-DMORROWGATE_ARM64_EXTRA_ROOT=${ARM64_EXTRA_ROOT}")
endif()
run(${CMAKE_COMMAND} ${configure})
run(${CMAKE_COMMAND} --build "${other_build}" --parallel 2
    --target Morrowgate_listener morrowgate-uuid RavlinkAPI binder)
check_full_install("${other_build}" ${other} "${WORK_DIR}/prefix-standins-${other}")

file(REMOVE_RECURSE "${WORK_DIR}")
