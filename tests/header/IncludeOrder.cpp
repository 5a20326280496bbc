// Compiled by CompileIncludeOrder.cmake with one of CLIENT_HEADER_FIRST or CLIENT_HEADER_AFTER,
// or neither, to show which include orders a host can use.
#ifdef CLIENT_HEADER_FIRST
#include "TeeClientApi.h"
#endif
#include "UIDLookupListener.h"
#ifdef CLIENT_HEADER_AFTER
#include "TeeClientApi.h"
#endif

TEEC_Result parse(char* text, TEEC_UUID* uuid) {
    UIDLookupListener::Impl impl;
    return impl.convert_string_to_uuid(text, uuid);
}
