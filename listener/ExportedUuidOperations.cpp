// The UUID operations as the library exports them, members of Impl that touch no member: each
// is the plain operation of UuidUtils.h, the code the lookup and the offline tool run too.

#include "UIDLookupListener.h"

#include "morrowgate/UuidUtils.h"

TEEC_Result UIDLookupListener::Impl::generate_uuid(TEEC_UUID* uuid, TEEC_UUID const* nameSpace,
                                                   char const* name, unsigned long nameLength) {
    return morrowgate::deriveUuid(uuid, nameSpace, name, nameLength);
}

TEEC_Result UIDLookupListener::Impl::convert_uuid_to_string(TEEC_UUID* uuid, char* buffer,
                                                            unsigned long size) {
    return morrowgate::printUuid(uuid, buffer, size);
}

unsigned long UIDLookupListener::Impl::hex_to_bin(char const* hex, unsigned long hexLength,
                                                  unsigned char* out, unsigned long outLength) {
    return morrowgate::hexToBin(hex, hexLength, out, outLength);
}

TEEC_Result UIDLookupListener::Impl::convert_string_to_uuid(char* text, TEEC_UUID* uuid) {
    return morrowgate::parseUuid(text, uuid);
}
