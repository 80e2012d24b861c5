#include "event/selectreactor.h"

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

bool CSelectReactor::SeeHandOver() {
    const unsigned int nHandOvers = GetHandOverCount();
    if (nHandOvers == m_nHandOversSeen) {
        return false;
    }
    m_nHandOversSeen = nHandOvers;
    const Clock::time_point now = Clock::now();
    if (m_lastEvent == LAST_READY) {
        m_bHandOversComeSoon = now - m_lastEventAt <= m_busyPoll;
    }
    m_lastEvent = LAST_HAND_OVER;
    m_lastEventAt = now;
    return true;
}

void CSelectReactor::SeeReady(Clock::time_point readyAt) {
    if (m_lastEvent == LAST_HAND_OVER) {
        m_bAnswersComeSoon = readyAt - m_lastEventAt <= m_busyPoll;
    }
    m_lastEvent = LAST_READY;
    m_lastEventAt = readyAt;  // until the step's end is known
}

bool CSelectReactor::PollingPays() const {
    return m_lastEvent == LAST_READY ? m_bHandOversComeSoon
                                     : m_lastEvent == LAST_HAND_OVER && m_bAnswersComeSoon;
}

int CSelectReactor::BusyPoll() {
    for (;;) {
        // Read before the handlers are asked: what was noted is taken up by
        // this look.
        const bool bHandedOver = SeeHandOver();
        // Not waiting: a hand-over sends no wake-up now and is taken up here.
        CollectIds();
        if (bHandedOver && !m_bAnswersComeSoon) {
            return 0;  // its answer is waited for, not polled for
        }
        const int nReady = m_poller.Wait(0);
        if (nReady > 0 || HasPendingWork() || Clock::now() - m_lastEventAt >= m_busyPoll) {
            return nReady;
        }
    }
}

void CSelectReactor::DispatchIOs() {
    const bool bBusyPoll = m_busyPoll > Clock::duration::zero();
    int nReady = 0;
    bool bWokenByHandOver = false;
    if (bBusyPoll) {
        if (m_bSocketsWereReady && m_lastEvent == LAST_READY) {
            m_lastEventAt = Clock::now();  // the end of that step, callbacks included
        }
        // A request sent from a callback, or since the last look.
        SeeHandOver();
        if (PollingPays() && !HasPendingWork()) {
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
        if (bBusyPoll) {
            SeeHandOver();  // one noted by now is taken up by this look
        }
        CollectIds();
        if (m_poller.IsEmpty()) {
            WaitWithoutSockets(nTimeout);
        } else {
            nReady = m_poller.Wait(nTimeout);
        }
        SetWaiting(false);
        // A wait that a hand-over ended: its ready step is the wake-up's, no answer.
        bWokenByHandOver = bBusyPoll && SeeHandOver();
    }
    m_bSocketsWereReady = nReady > 0;
    if (nReady == 0) {
        return;  // the loop reads the clock next; nothing here needs it sooner
    }
    if (bBusyPoll && !bWokenByHandOver) {
        SeeReady(Clock::now());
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
