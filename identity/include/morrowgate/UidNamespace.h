// The namespace of every UUID the listener derives, fixed when the library is built (the build's
// MORROWGATE_UID_NAMESPACE). Installed with UIDLookupListener.h, which includes it.
#pragma once

#include "morrowgate/TeeClientRecords.h"

extern const TEEC_UUID UID_NAMESPACE;
