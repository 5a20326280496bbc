// A host project built against the installed library: derives the UUID of uid 0, then starts
// and stops a listener, which needs the installed stand-ins at run time.

#include <stdio.h>

#include <UIDLookupListener.h>

int main() {
    UIDLookupListener::Impl impl;
    TEEC_UUID uuid;
    char text[37];
    if (impl.generate_uuid(&uuid, &UID_NAMESPACE, "0", 1) != TEEC_SUCCESS ||
        impl.convert_uuid_to_string(&uuid, text, sizeof(text)) != TEEC_SUCCESS) {
        fprintf(stderr, "consumer: deriving the UUID failed\n");
        return 1;
    }
    printf("%s\n", text);

    UIDLookupListener listener(0x4D47);
    const int started = listener.start();
    if (started != 0) {
        fprintf(stderr, "consumer: start() returned %d\n", started);
        return 1;
    }
    return 0;
}
