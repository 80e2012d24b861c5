#include "event/eventqueue.h"

CEventQueue::CEventQueue(int nCapacity)
    : m_nCapacity(nCapacity),
      m_pRing(new TEvent[nCapacity]),
      m_nReadIndex(0),
      m_nWriteIndex(0),
      m_pSyncHead(nullptr),
      m_pSyncTail(nullptr) {}

CEventQueue::~CEventQueue() {
    delete[] m_pRing;
}

bool CEventQueue::Post(CEventHandler *pHandler, int nEventId, int nParam, void *pParam) {
    CMutexGuard guard(m_lock);
    const int nNext = (m_nWriteIndex + 1) % m_nCapacity;
    if (nNext == m_nReadIndex) {
        return false;
    }
    m_pRing[m_nWriteIndex] = {pHandler, nEventId, nParam, pParam, nullptr};
    m_nWriteIndex = nNext;
    return true;
}

void CEventQueue::PushSync(TSyncEventNode *pNode) {
    CMutexGuard guard(m_lock);
    pNode->pNext = nullptr;
    pNode->event.pSyncNode = pNode;
    if (m_pSyncTail == nullptr) {
        m_pSyncHead = pNode;
    } else {
        m_pSyncTail->pNext = pNode;
    }
    m_pSyncTail = pNode;
}

bool CEventQueue::Pop(TEvent *pEvent) {
    CMutexGuard guard(m_lock);
    if (m_pSyncHead != nullptr) {
        *pEvent = m_pSyncHead->event;
        m_pSyncHead = m_pSyncHead->pNext;
        if (m_pSyncHead == nullptr) {
            m_pSyncTail = nullptr;
        }
        return true;
    }
    if (m_nReadIndex == m_nWriteIndex) {
        return false;
    }
    *pEvent = m_pRing[m_nReadIndex];
    m_nReadIndex = (m_nReadIndex + 1) % m_nCapacity;
    return true;
}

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

bool CEventQueue::IsEmpty() {
    CMutexGuard guard(m_lock);
    return m_pSyncHead == nullptr && m_nReadIndex == m_nWriteIndex;
}
