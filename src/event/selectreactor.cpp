#include "event/selectreactor.h"

#include <chrono>

#include "event/eventhandler.h"

void CSelectReactor::CollectIds() {
    PurgeRemoved();
    m_poller.Clear();
    for (CEventHandler *pHandler : m_handlers) {
        if (pHandler == nullptr) {
            continue;
        }
        int nReadId = 0;
        int nWriteId = 0;
        pHandler->GetIds(&nReadId, &nWriteId);
        if (nReadId > 0) {
            m_poller.AddRead(nReadId);
        }
        if (nWriteId > 0) {
            m_poller.AddWrite(nWriteId);
        }
    }
}

int CSelectReactor::BusyPoll() {
    typedef std::chrono::steady_clock Clock;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::microseconds(m_nBusyPollMicroseconds);
    for (;;) {
        const int nReady = m_poller.Wait(0);
        if (nReady > 0 || HasPendingWork() || Clock::now() >= deadline) {
            return nReady;
        }
        // Not waiting: a hand-over sends no wake-up now and is taken up here.
        CollectIds();
    }
}

void CSelectReactor::DispatchIOs() {
    int nReady = 0;
    const bool bBusyPoll = m_nBusyPollMicroseconds > 0 && m_bSocketsWereReady;
    if (bBusyPoll && !HasPendingWork()) {
        CollectIds();
        nReady = BusyPoll();
    }
    if (nReady == 0) {
        // Announced before the pending work and the handlers' ids are looked
        // at: what is handed over later sees the flag and wakes the wait.
        SetWaiting(true);
        const int nTimeout = HasPendingWork() ? 0 : IDLE_WAIT_MS;
        if (nTimeout == 0) {
            SetWaiting(false);
        }
        CollectIds();
        if (m_poller.IsEmpty()) {
            Sleep(nTimeout);
        } else {
            nReady = m_poller.Wait(nTimeout);
        }
        SetWaiting(false);
    }
    m_bSocketsWereReady = nReady > 0;
    if (nReady == 0) {
        return;  // the loop reads the clock next; nothing here needs it sooner
    }
    SyncTime();

    // Handlers registered while walking are left for the next iteration; a
    // handler removed meanwhile has a null entry.
    const size_t nCount = m_handlers.size();
    for (size_t i = 0; i < nCount; i++) {
        CEventHandler *pHandler = m_handlers[i];
        if (pHandler == nullptr) {
            continue;
        }
        int nReadId = 0;
        int nWriteId = 0;
        pHandler->GetIds(&nReadId, &nWriteId);
        if (nReadId < 0 || (nReadId > 0 && m_poller.IsReadable(nReadId))) {
            pHandler->HandleInput();
        }
        if (m_handlers[i] != nullptr &&
            (nWriteId < 0 || (nWriteId > 0 && m_poller.IsWritable(nWriteId)))) {
            pHandler->HandleOutput();
        }
    }
}
