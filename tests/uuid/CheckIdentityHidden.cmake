# The library carries the identity unit hidden: it exports the Impl's UUID operations and
# UID_NAMESPACE, and none of the unit's own functions.
# Usage: cmake -DLIBRARY=<path to libMorrowgate_listener.so> -P CheckIdentityHidden.cmake
find_program(READELF NAMES readelf llvm-readelf REQUIRED)
execute_process(COMMAND ${READELF} -W --dyn-syms ${LIBRARY}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "readelf failed on ${LIBRARY}")
endif()
# Defined symbols only: an undefined one has section index UND.
string(REGEX MATCHALL "(FUNC|OBJECT) +(GLOBAL|WEAK) +DEFAULT +[0-9]+ [^\n]+" exported
    "${symbols}")

set(problems "")
foreach(wanted
        UID_NAMESPACE
        _ZN17UIDLookupListener4Impl13generate_uuidEP9TEEC_UUIDPKS1_PKcm
        _ZN17UIDLookupListener4Impl22convert_uuid_to_stringEP9TEEC_UUIDPcm
        _ZN17UIDLookupListener4Impl10hex_to_binEPKcmPhm
        _ZN17UIDLookupListener4Impl22convert_string_to_uuidEPcP9TEEC_UUID)
    if(NOT exported MATCHES " ${wanted}(;|$)")
        string(APPEND problems "  not exported: ${wanted}\n")
    endif()
endforeach()
foreach(entry IN LISTS exported)
    # Everything of the unit lives in namespace morrowgate.
    if(entry MATCHES " (_ZN[KV]*10morrowgate[^ ]*)$")
        string(APPEND problems "  exported: ${CMAKE_MATCH_1}\n")
    endif()
endforeach()
if(problems)
    message(FATAL_ERROR "${LIBRARY}:\n${problems}")
endif()
message(STATUS "${LIBRARY} exports the UUID operations and hides the identity unit")
