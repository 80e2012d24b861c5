#include "ftdcprotocol/ftdcsession.h"

// The default upper of the FTDC layer: hands packages to the package handler.
class CFtdcSession::CPackagePort : public CProtocol {
public:
    CPackagePort(CReactor *pReactor, CFtdcSession *pSession)
        : CProtocol(pReactor, 0, nullptr, nullptr), m_pSession(pSession) {}
    int Pop(CPackage *pData, CProtocol * /*pLower*/) override {
        return m_pSession->DeliverPackage(static_cast<CFtdcPackage *>(pData));
    }

private:
    CFtdcSession *m_pSession;
};

CFtdcSession::CFtdcSession(CReactor *pReactor, CChannel *pChannel)
    : CFramedSession(pReactor, pChannel),
      m_pCompressProtocol(new CCompressProtocol(pReactor)),
      m_pFtdcProtocol(new CFtdcProtocol(pReactor)),
      m_pPackagePort(new CPackagePort(pReactor, this)),
      m_pPackageHandler(nullptr) {
    m_pCompressProtocol->AttachLower(GetFramingProtocol(), 2);
    m_pCompressProtocol->SetErrorHandler(this);
    m_pFtdcProtocol->AttachLower(m_pCompressProtocol.get(), 1);
    m_pFtdcProtocol->SetErrorHandler(this);
    m_pFtdcProtocol->SetDefaultUpper(m_pPackagePort.get());
}

CFtdcSession::~CFtdcSession() {}

int CFtdcSession::DeliverPackage(CFtdcPackage *pPackage) {
    return m_pPackageHandler != nullptr ? m_pPackageHandler->HandlePackage(pPackage, this) : 0;
}

int CFtdcSession::HandleEvent(int nEventId, int nParam, void *pParam) {
    if (nEventId == SESSION_REASON_BAD_FTDC) {
        Disconnect(nEventId);
        return 0;
    }
    if (nEventId == SESSION_WARNING_HEARTBEAT) {
        if (GetCallback() != nullptr) {
            GetCallback()->OnSessionWarning(this, nEventId, nParam);
        }
        return 0;
    }
    return CFramedSession::HandleEvent(nEventId, nParam, pParam);
}

void CFtdcSession::GetIds(int *pReadId, int *pWriteId) {
    CSession::GetIds(pReadId, pWriteId);
    bool bFullTurn = false;
    if (*pWriteId == 0) {
        bFullTurn = m_pFtdcProtocol->PublishAll() >= CFtdcPublisher::MAX_PER_TURN;
    }
    // What is cached leaves in the turn that cached it (a request the
    // reactor was woken for, a response made in HandleInput), not one wait
    // later when the socket is reported writable.
    GetChannelProtocol()->WriteAhead();
    CSession::GetIds(pReadId, pWriteId);
    // A full turn may have left more in the flows: the socket is watched for
    // writing, so the next turn comes at once and not after the reactor's
    // idle wait (which held a long replay to 40 packages per 10 ms).
    if (bFullTurn && *pWriteId == 0) {
        *pWriteId = *pReadId;
    }
}

int CFtdcSession::Disconnect(int nReason) {
    if (nReason == SESSION_REASON_ORDERLY) {
        // Every request the flows still hold goes out before the close.
        while (m_pFtdcProtocol->PublishAll() > 0) {
        }
    }
    m_pFtdcProtocol->Clear();
    return CSession::Disconnect(nReason);
}

void CFtdcSession::Publish(CFlow *pFlow, uint16_t wSeries, int nStartId) {
    m_pFtdcProtocol->Publish(pFlow, wSeries, nStartId);
}

void CFtdcSession::RegisterSubscriber(CFtdcSubscriber *pSubscriber) {
    m_pFtdcProtocol->RegisterSubscriber(pSubscriber);
}

int CFtdcSession::SendPackage(CFtdcPackage *pPackage) {
    return m_pFtdcProtocol->Push(pPackage, nullptr);
}

void CFtdcSession::SetReadTimeout(unsigned int nSeconds) {
    GetFramingProtocol()->SetReadTimeout(nSeconds);
}
