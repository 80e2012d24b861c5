#include "event/reactor.h"

#include <algorithm>

#include "event/eventhandler.h"
#include "event/pipeeventhandler.h"

CReactor::CReactor(const CClockSource *pClockSource)
    : CEventDispatcher(pClockSource),
      m_bPurge(false),
      m_bWaiting(false),
      m_nHandOvers(0),
      m_pWaker(nullptr) {}

void CReactor::WakeForEvent() {
    CPipeEventHandler *pWaker = m_pWaker.load();
    if (pWaker != nullptr) {
        pWaker->Notify();
    } else {
        m_idleWait.Wake();
    }
}

void CReactor::SetWaiting(bool bWaiting) {
    m_bWaiting.store(bWaiting, std::memory_order_relaxed);
    // Pairs with the fence in Notify: either the reactor sees the work or the notifier sees the
    // flag.
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

void CReactor::RegisterIO(CEventHandler *pHandler) {
    m_handlers.push_back(pHandler);
}

void CReactor::RemoveIO(CEventHandler *pHandler) {
    // The search goes on after a match, so a handler registered twice loses both entries.
    for (CEventHandler *&pEntry : m_handlers) {
        if (pEntry == pHandler) {
            pEntry = nullptr;
            m_bPurge = true;
        }
    }
}

void CReactor::AskForIds() {
    for (size_t i = 0; i < m_handlers.size(); i++) {
        if (m_handlers[i] != nullptr) {
            int nReadId = 0;
            int nWriteId = 0;
            m_handlers[i]->GetIds(&nReadId, &nWriteId);
        }
    }
}

void CReactor::PurgeRemoved() {
    if (m_bPurge) {
        m_handlers.erase(std::remove(m_handlers.begin(), m_handlers.end(), nullptr),
                         m_handlers.end());
        m_bPurge = false;
    }
}
