/*
 * Stacks a string protocol on the session's channel protocol and gives each text to one handler.
 * Input climbs from the channel protocol through the string protocol to the text port, which calls
 * back into the session. A timer started at construction ends the session unless a first text
 * stops it.
 */
#include "ftdcprotocol/nameserversession.h"

#include "channelprotocol/protocol.h"
#include "ftdcprotocol/stringprotocol.h"
#include "utility/monitor.h"

class CNameServerSession::CTextPort : public CProtocol {
public:
    CTextPort(CReactor *pReactor, CNameServerSession *pSession)
        : CProtocol(pReactor, 0, nullptr, nullptr), m_pSession(pSession) {}

    int Pop(CPackage *pPackage, CProtocol * /*pLower*/) override {
        return m_pSession->DeliverText(pPackage);
    }

private:
    CNameServerSession *m_pSession;
};

CNameServerSession::CNameServerSession(CReactor *pReactor, CChannel *pChannel)
    : CSession(pReactor, pChannel, RECV_BUFFER_SIZE),
      m_pTextPort(new CTextPort(pReactor, this)),
      m_pStringProtocol(new CStringProtocol(pReactor)),
      m_pTextHandler(nullptr) {
    m_pStringProtocol->AttachLower(GetChannelProtocol(), 0);
    // Routes bad framing found by the string protocol into HandleEvent below.
    m_pStringProtocol->SetErrorHandler(this);
    m_pStringProtocol->SetDefaultUpper(m_pTextPort.get());
    // A name server that accepts and never answers would otherwise hold the
    // factory in its name-server pass for good.
    SetTimer(TIMER_ANSWER, ANSWER_TIMEOUT_MS);
}

CNameServerSession::~CNameServerSession() = default;

int CNameServerSession::HandleEvent(int nEventId, int nParam, void *pParam) {
    if (nEventId == SESSION_REASON_BAD_FRAMING) {
        Disconnect(nEventId);
        return 0;
    }
    return CSession::HandleEvent(nEventId, nParam, pParam);
}

void CNameServerSession::OnTimer(int nTimerId) {
    if (nTimerId != TIMER_ANSWER) {
        return;
    }
    // Reported before Disconnect, which may destroy the session whose ID is read here.
    ReportEvent("Connect", 5, "Session 0x%08x of a name server answered nothing within %d ms",
                GetSessionID(), ANSWER_TIMEOUT_MS);
    Disconnect(SESSION_REASON_READ_TIMEOUT);
}

int CNameServerSession::DeliverText(CPackage *pPackage) {
    // Stopped before the handler runs, because the handler may destroy this session. A text
    // dropped for want of a handler still counts as an answer.
    KillTimer(TIMER_ANSWER);  // it has answered
    if (m_pTextHandler == nullptr) {
        return 0;
    }
    return m_pTextHandler->HandleText(pPackage, this);
}
