/*
 * Passes a handler's timer, event and socket bookkeeping on to its reactor, with the handler's own
 * address as the key, so the destructor can withdraw whatever is still held under it.
 */
#include "event/eventhandler.h"

#include "event/reactor.h"

CEventHandler::CEventHandler(CReactor *pReactor) : m_pReactor(pReactor) {}

// All three steps go through the reactor, which must therefore outlive the handler.
CEventHandler::~CEventHandler() {
    KillTimer(0);
    m_pReactor->RemoveIO(this);
    m_pReactor->ClearEvents(this);
}

void CEventHandler::SetTimer(int nTimerId, int nIntervalMs) {
    m_pReactor->GetTimerQueue()->RemoveTimer(this, nTimerId);
    m_pReactor->GetTimerQueue()->RegisterTimer(this, nTimerId, nIntervalMs);
}

void CEventHandler::KillTimer(int nTimerId) {
    m_pReactor->GetTimerQueue()->RemoveTimer(this, nTimerId);
}

bool CEventHandler::PostEvent(int nEventId, int nParam, void *pParam) {
    return m_pReactor->PostEvent(this, nEventId, nParam, pParam);
}

int CEventHandler::SendEvent(int nEventId, int nParam, void *pParam) {
    return m_pReactor->SendEvent(this, nEventId, nParam, pParam);
}
