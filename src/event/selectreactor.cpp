#include "event/selectreactor.h"

#include <thread>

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

void CSelectReactor::LearnFromHandOver() {
    if (m_bAwaitingHandOver && GetHandOverCount() != m_nHandOversAtReadyEnd) {
        m_bAwaitingHandOver = false;
        m_bBusyPollPays = Clock::now() - m_readyEnd <= m_busyPoll;
    }
}

int CSelectReactor::BusyPoll() {
    const Clock::time_point deadline = m_readyEnd + m_busyPoll;
    for (;;) {
        // Read before the handlers are asked: what was noted is taken up by
        // this look, and the request is on its way.
        const bool bHandedOver = GetHandOverCount() != m_nHandOversAtReadyEnd;
        // Not waiting: a hand-over sends no wake-up now and is taken up here.
        CollectIds();
        if (bHandedOver) {
            LearnFromHandOver();
            return 0;  // the answer is waited for, not polled for
        }
        const int nReady = m_poller.Wait(0);
        if (nReady > 0 || HasPendingWork() || Clock::now() >= deadline) {
            return nReady;
        }
        // A thread woken by this one (the application's, by a callback) may
        // be queued behind it on this processor: it runs first.
        std::this_thread::yield();
    }
}

void CSelectReactor::DispatchIOs() {
    int nReady = 0;
    if (m_bSocketsWereReady && m_busyPoll > Clock::duration::zero()) {
        m_readyEnd = Clock::now();
        m_nHandOversAtReadyEnd = GetHandOverCount();
        m_bAwaitingHandOver = true;
        if (m_bBusyPollPays && !HasPendingWork()) {
            nReady = BusyPoll();
        }
    }
    if (nReady == 0) {
        // Announced before the pending work and the handlers' ids are looked
        // at: what is handed over later sees the flag and wakes the wait.
        SetWaiting(true);
        const int nTimeout = HasPendingWork() ? 0 : IDLE_WAIT_MS;
        if (nTimeout == 0) {
            SetWaiting(false);
        }
        LearnFromHandOver();  // one noted by now is taken up by this look
        CollectIds();
        if (m_poller.IsEmpty()) {
            Sleep(nTimeout);
        } else {
            nReady = m_poller.Wait(nTimeout);
        }
        SetWaiting(false);
        LearnFromHandOver();  // one that ended the wait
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
