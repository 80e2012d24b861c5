/*
 * Runs the reactor loop and carries other threads' calls into it. PostEvent and SendEvent feed one
 * queue, which DispatchEvents drains on the loop thread through Deliver; a sender from another
 * thread sleeps on a semaphore until its result is stored. The stop event takes the same route,
 * and m_lock keeps it from clearing the running flag between a sender's test of that flag and its
 * queuing.
 */
#include "event/eventdispatcher.h"

#include "event/eventhandler.h"
#include "event/semaphore.h"

CEventDispatcher::CEventDispatcher(const CClockSource *pClockSource)
    : m_pClockSource(pClockSource),
      m_bRunning(false),
      m_nClock(pClockSource->GetMonotonicMilliseconds()),
      m_nMonotonicSeconds(0),
      m_nMillisecondsIntoSecond(0),
      m_eventQueue(EVENT_QUEUE_CAPACITY) {
    m_pTimerQueue.reset(new CTimerHeap(m_nClock));
}

CEventDispatcher::~CEventDispatcher() {}

bool CEventDispatcher::Create() {
    if (m_bRunning) {
        return true;
    }
    if (IsCurrentThread()) {
        return false;  // a loop that has taken its stop event cannot start its successor
    }
    // A thread whose loop has stopped may still be ending (CThread would then
    // start nothing): it ends first, so that only a new thread counts as running.
    Join();
    m_bRunning = true;
    if (!CThread::Create()) {
        m_bRunning = false;
        return false;
    }
    return true;
}

void CEventDispatcher::Run() {
    m_bRunning = true;
    while (m_bRunning) {
        DispatchIOs();
        SyncTime();
        m_pTimerQueue->Expire(m_nClock);
        DispatchEvents();
    }
}

int CEventDispatcher::HandleEvent(int nEventId, int /*nParam*/, void * /*pParam*/) {
    if (nEventId == EVENT_STOP && IsCurrentThread()) {
        // Senders that saw the flag set have queued their nodes by now, and DispatchEvents empties
        // the queue before Run tests the flag again, so they still get an answer.
        CMutexGuard guard(m_lock);
        m_bRunning = false;
    }
    return 0;
}

void CEventDispatcher::Stop() {
    SendEvent(nullptr, EVENT_STOP, 0, nullptr);
}

bool CEventDispatcher::PostEvent(CEventHandler *pHandler, int nEventId, int nParam, void *pParam) {
    if (!m_eventQueue.Post(pHandler, nEventId, nParam, pParam)) {
        return false;
    }
    if (!IsCurrentThread()) {
        WakeForEvent();
    }
    return true;
}

int CEventDispatcher::SendEvent(CEventHandler *pHandler, int nEventId, int nParam, void *pParam) {
    m_lock.Lock();
    if (IsCurrentThread() || !m_bRunning) {
        // Runs on the caller's thread with m_lock held; a handler that sends again from here
        // relies on the lock being recursive.
        const int nResult = Deliver({pHandler, nEventId, nParam, pParam, nullptr});
        m_lock.Unlock();
        return nResult;
    }
    CSemaphore semaphore(0);
    TSyncEventNode node = {{pHandler, nEventId, nParam, pParam, nullptr}, &semaphore, 0, nullptr};
    m_eventQueue.PushSync(&node);
    // Released before the wait: the loop thread takes m_lock to handle a stop event and would
    // otherwise deadlock with this sender.
    m_lock.Unlock();
    WakeForEvent();
    semaphore.Wait();
    return node.nResult;
}

void CEventDispatcher::ClearEvents(CEventHandler *pHandler) {
    m_eventQueue.ClearEvents(pHandler);
}

void CEventDispatcher::SyncTime() {
    // Unsigned subtraction survives the wrap: from 4294967290 to 5 is 11 ms. With 900 ms carried
    // over and 1250 passed, 2150 adds 2 seconds and leaves 150.
    const unsigned int nNow = m_pClockSource->GetMonotonicMilliseconds();
    // Seconds are counted from the milliseconds that passed, so that they keep
    // counting when the milliseconds wrap (every 49.7 days).
    const unsigned long long nInto =
        static_cast<unsigned long long>(m_nMillisecondsIntoSecond) + (nNow - m_nClock);
    m_nClock = nNow;
    m_nMonotonicSeconds += static_cast<unsigned int>(nInto / 1000);
    m_nMillisecondsIntoSecond = static_cast<unsigned int>(nInto % 1000);
}

bool CEventDispatcher::HasPendingWork() {
    return !m_eventQueue.IsEmpty() || m_pTimerQueue->IsExpired(m_nClock);
}

int CEventDispatcher::Deliver(const TEvent &event) {
    return event.pHandler != nullptr
               ? event.pHandler->HandleEvent(event.nEventId, event.nParam, event.pParam)
               : HandleEvent(event.nEventId, event.nParam, event.pParam);
}

void CEventDispatcher::DispatchEvents() {
    TEvent event;
    while (m_eventQueue.Pop(&event)) {
        const int nResult = Deliver(event);
        if (event.pSyncNode != nullptr) {
            // Stored before the Post, because the woken sender returns and its stack node is gone.
            event.pSyncNode->nResult = nResult;
            event.pSyncNode->pSemaphore->Post();
        }
    }
}
