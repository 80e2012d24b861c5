#include "network/socketinit.h"

#include "platform/ossocket.h"
#include "utility/fatalerror.h"

CSocketInit::CSocketInit() {
    if (!OsStartSockets()) {
        RUNTIME_ERROR("Can not init socket");
    }
}

// Process-wide: the socket library is started once, at load.
static CSocketInit s_socketInit;
