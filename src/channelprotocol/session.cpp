#include "channelprotocol/session.h"

#include <atomic>

#include "event/reactor.h"
#include "network/channel.h"
#include "utility/fatalerror.h"

// Process-wide: session ids stay unique across every API object.
static std::atomic<unsigned int> g_nSessionSequence{0};

CSession::CSession(CReactor *pReactor, CChannel *pChannel, int nRecvBufferSize)
    : CEventHandler(pReactor),
      m_nSessionId(pReactor->GetClockSource()->GetWallClockSeconds() * 65536u +
                   ++g_nSessionSequence),
      m_pChannel(pChannel),
      m_pChannelProtocol(nullptr),
      m_pCallback(nullptr),
      m_nCloseLimitMs(ORDERLY_CLOSE_LIMIT_MS),
      m_nCloseStallLimitMs(ORDERLY_CLOSE_LIMIT_MS) {
    if (pChannel == nullptr) {
        DESIGN_ERROR("CXTPControl can't use NULL channel");
    }
    m_pChannelProtocol = new CChannelProtocol(pReactor, pChannel, nRecvBufferSize);
    m_pChannelProtocol->SetErrorHandler(this);
}

CSession::~CSession() {
    delete m_pChannelProtocol;
    m_pChannel->Disconnect();
    delete m_pChannel;
}

int CSession::HandleInput() {
    return m_pChannelProtocol->HandleInput();
}

int CSession::HandleOutput() {
    return m_pChannelProtocol->HandleOutput();
}

int CSession::HandleEvent(int nEventId, int /*nParam*/, void * /*pParam*/) {
    if (nEventId == SESSION_REASON_READ_FAILED || nEventId == SESSION_REASON_WRITE_FAILED) {
        Disconnect(nEventId);
    }
    return 0;
}

void CSession::GetIds(int *pReadId, int *pWriteId) {
    m_pChannelProtocol->GetIds(pReadId, pWriteId);
}

int CSession::Disconnect(int nReason) {
    if (nReason == SESSION_REASON_ORDERLY) {
        const int nResult = m_pChannelProtocol->Drain(m_nCloseLimitMs, m_nCloseStallLimitMs);
        if (nResult < 0) {
            return nResult;  // the write failure has disconnected and destroyed the session
        }
        if (nResult > 0) {
            // The peer did not take it all in time: what is left may be
            // lost, which is a failed write, not an orderly close.
            nReason = SESSION_REASON_WRITE_FAILED;
        }
    }
    m_pChannel->Disconnect();
    OnDisconnected(nReason);
    delete this;
    return 0;
}

void CSession::OnDisconnected(int nReason) {
    if (m_pCallback != nullptr) {
        m_pCallback->OnSessionDisconnected(this, nReason);
    }
}
