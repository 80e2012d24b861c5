// The protocol layer of zero-terminated texts: splits what the channel
// protocol reads into text packages (CStringPackage) and adds nothing to what
// goes down. The name-server session puts it on its channel protocol. A text
// that grows too long is reported to the error handler (the session) as a bad
// package, since it could never be completed.
#pragma once

#include "channelprotocol/protocol.h"

class CStringProtocol : public CProtocol {
public:
    explicit CStringProtocol(CReactor *pReactor);

    // Sends SESSION_REASON_BAD_FRAMING to the error handler, which may destroy
    // the whole stack before this returns.
    int OnRecvErrorPackage(CPackage *pData) override;
};
