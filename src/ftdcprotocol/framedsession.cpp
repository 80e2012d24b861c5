/*
 * Puts a framing protocol on top of the session's channel protocol and registers the session as
 * its error handler, so that errors from that layer arrive in HandleEvent.
 */
#include "ftdcprotocol/framedsession.h"

CFramedSession::CFramedSession(CReactor *pReactor, CChannel *pChannel)
    : CSession(pReactor, pChannel, RECV_BUFFER_SIZE),
      m_pFramingProtocol(new CFramingProtocol(pReactor)) {
    m_pFramingProtocol->AttachLower(GetChannelProtocol(), 0);
    m_pFramingProtocol->SetErrorHandler(this);
}

int CFramedSession::HandleEvent(int nEventId, int nParam, void *pParam) {
    switch (nEventId) {
        case SESSION_REASON_READ_TIMEOUT:
        case SESSION_REASON_HEARTBEAT_FAILED:
        case SESSION_REASON_BAD_FRAMING:
            // The event id itself serves as the disconnect reason.
            Disconnect(nEventId);
            return 0;
        default:
            return CSession::HandleEvent(nEventId, nParam, pParam);
    }
}
