/*
 * Supplies the base protocol with text packages and turns one it rejects into a bad-framing event.
 */
#include "ftdcprotocol/stringprotocol.h"

#include "channelprotocol/session.h"
#include "ftdcprotocol/stringpackage.h"

CStringProtocol::CStringProtocol(CReactor *pReactor)
    : CProtocol(pReactor, 0, new CStringPackage, new CStringPackage) {}

int CStringProtocol::OnRecvErrorPackage(CPackage * /*pData*/) {
    NotifyError(SESSION_REASON_BAD_FRAMING, 0, this);
    return 0;
}
