/*
 * Post copies an event into a ring slot, while PushSync links the sender's own node into a list,
 * so that node must stay alive until it has been popped and answered. Pop empties the list before
 * it touches the ring. Both ways in raise one counter, which lets Pop return without the lock when
 * nothing is queued.
 */
#include "event/eventqueue.h"

CEventQueue::CEventQueue(int nCapacity)
    : m_nCapacity(nCapacity),
      m_pRing(new TEvent[nCapacity]),
      m_nReadIndex(0),
      m_nWriteIndex(0),
      m_pSyncHead(nullptr),
      m_pSyncTail(nullptr),
      m_nQueued(0) {}

CEventQueue::~CEventQueue() {
    delete[] m_pRing;
}

bool CEventQueue::Post(CEventHandler *pHandler, int nEventId, int nParam, void *pParam) {
    CMutexGuard guard(m_lock);
    // One slot stays free so that equal indices can only mean empty: with capacity 4, read 0 and
    // write 3, the next index is 0 and the event is refused.
    const int nNext = (m_nWriteIndex + 1) % m_nCapacity;
    if (nNext == m_nReadIndex) {
        return false;
    }
    m_pRing[m_nWriteIndex] = {pHandler, nEventId, nParam, pParam, nullptr};
    m_nWriteIndex = nNext;
    m_nQueued.fetch_add(1, std::memory_order_release);
    return true;
}

void CEventQueue::PushSync(TSyncEventNode *pNode) {
    CMutexGuard guard(m_lock);
    pNode->pNext = nullptr;
    // The copy that Pop hands out keeps this pointer as its way back to the node.
    pNode->event.pSyncNode = pNode;
    if (m_pSyncTail == nullptr) {
        m_pSyncHead = pNode;
    } else {
        m_pSyncTail->pNext = pNode;
    }
    m_pSyncTail = pNode;
    m_nQueued.fetch_add(1, std::memory_order_release);
}

bool CEventQueue::Pop(TEvent *pEvent) {
    // The idle loop asks every turn: an empty queue is told without the lock.
    // Only the popping thread lowers the count, so what it saw is still there.
    if (IsEmpty()) {
        return false;
    }
    CMutexGuard guard(m_lock);
    if (m_pSyncHead != nullptr) {
        *pEvent = m_pSyncHead->event;
        m_pSyncHead = m_pSyncHead->pNext;
        if (m_pSyncHead == nullptr) {
            // Otherwise the next PushSync would append to a node that has already left the list.
            m_pSyncTail = nullptr;
        }
    } else {
        *pEvent = m_pRing[m_nReadIndex];
        m_nReadIndex = (m_nReadIndex + 1) % m_nCapacity;
    }
    m_nQueued.fetch_sub(1, std::memory_order_relaxed);
    return true;
}

// Entries are readdressed in place, not taken out: the count stays right, and a waiting sender's
// node is still popped.
void CEventQueue::ClearEvents(CEventHandler *pHandler) {
    CMutexGuard guard(m_lock);
    for (TSyncEventNode *pNode = m_pSyncHead; pNode != nullptr; pNode = pNode->pNext) {
        if (pNode->event.pHandler == pHandler) {
            pNode->event.pHandler = nullptr;
        }
    }
    for (int i = m_nReadIndex; i != m_nWriteIndex; i = (i + 1) % m_nCapacity) {
        if (m_pRing[i].pHandler == pHandler) {
            m_pRing[i].pHandler = nullptr;
        }
    }
}
