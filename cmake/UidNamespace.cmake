# The namespace of every UUID the listener derives. It must equal the value the secure-world
# side uses, so it is a setting of the build rather than of the code: the text form reaches the
# sources as the definition MORROWGATE_UID_NAMESPACE, which a device build passes the same way.
# The default is the value the secure-world side ships with; Android.bp holds the same
# (tests/device checks it), and the sources hold none.
set(_default_namespace "BF90145D-353A-47E1-A7DF-04616F94D779")
set(MORROWGATE_UID_NAMESPACE "${_default_namespace}" CACHE STRING
    "UUID namespace of derived uid identities, as 8-4-4-4-12 hexadecimal digits")

set(_hex "[0-9A-Fa-f]")
string(REPEAT "${_hex}" 4 _h4)
string(REPEAT "${_hex}" 8 _h8)
string(REPEAT "${_hex}" 12 _h12)
if(NOT MORROWGATE_UID_NAMESPACE MATCHES "^${_h8}-${_h4}-${_h4}-${_h4}-${_h12}$")
    message(FATAL_ERROR
        "MORROWGATE_UID_NAMESPACE is \"${MORROWGATE_UID_NAMESPACE}\", which is not a UUID.\n"
        "Give it as 8-4-4-4-12 hexadecimal digits, for example ${_default_namespace}.")
endif()
string(TOUPPER "${MORROWGATE_UID_NAMESPACE}" MORROWGATE_UID_NAMESPACE_UPPER)
message(STATUS "UID namespace: ${MORROWGATE_UID_NAMESPACE_UPPER}")
