#include "event/timerheap.h"

#include <algorithm>

#include "event/eventhandler.h"

CTimerHeap::CTimerHeap(unsigned int nBase) : m_nTimerClock(0), m_nBase(nBase) {}

void CTimerHeap::Push(const TTimer &timer) {
    m_heap.push_back(timer);
    std::push_heap(m_heap.begin(), m_heap.end(), Later);
}

void CTimerHeap::RegisterTimer(CEventHandler *pHandler, int nTimerId, int nIntervalMs) {
    // A timer is re-armed before it fires, so a zero interval would keep it due
    // for ever within one Expire: it is taken as one millisecond.
    const int nInterval = nIntervalMs > 0 ? nIntervalMs : 1;
    Push({pHandler, nTimerId, nInterval, m_nTimerClock + static_cast<unsigned int>(nInterval)});
}

void CTimerHeap::RemoveTimer(CEventHandler *pHandler, int nTimerId) {
    for (TTimer &timer : m_heap) {
        if (timer.pHandler == pHandler && (nTimerId == 0 || timer.nTimerId == nTimerId)) {
            timer.pHandler = nullptr;
        }
    }
}

void CTimerHeap::Rebase() {
    for (TTimer &timer : m_heap) {
        timer.nDue = timer.nDue > m_nTimerClock ? timer.nDue - m_nTimerClock : 0;
    }
    std::make_heap(m_heap.begin(), m_heap.end(), Later);
    m_nBase += m_nTimerClock;
    m_nTimerClock = 0;
}

void CTimerHeap::Expire(unsigned int nNow) {
    m_nTimerClock = nNow - m_nBase;
    if (m_nTimerClock > REBASE_AFTER_MS) {
        Rebase();
    }
    while (!m_heap.empty() && m_heap.front().nDue <= m_nTimerClock) {
        std::pop_heap(m_heap.begin(), m_heap.end(), Later);
        TTimer timer = m_heap.back();
        m_heap.pop_back();
        if (timer.pHandler == nullptr) {
            continue;
        }
        // Re-armed from now: a late timer fires once, not once per lost interval.
        timer.nDue = m_nTimerClock + static_cast<unsigned int>(timer.nIntervalMs);
        Push(timer);
        timer.pHandler->OnTimer(timer.nTimerId);
    }
}

bool CTimerHeap::IsExpired(unsigned int /*nNow*/) {
    return !m_heap.empty() && m_heap.front().nDue <= m_nTimerClock;
}
