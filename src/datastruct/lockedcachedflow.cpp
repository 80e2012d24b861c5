#include "datastruct/lockedcachedflow.h"

CLockedCachedFlow::CLockedCachedFlow(bool bWriteThrough, int nMaxCached, int nDataBlockSize)
    : CCachedFlow(bWriteThrough, nMaxCached, nDataBlockSize),
      m_nCachedCount(0),
      m_nCachedPhaseNo(0) {
    RefreshCopies();
}

void CLockedCachedFlow::RefreshCopies() {
    // Stores only on change: the reader polls these, and every store would
    // take the cache line away from it.
    const uint16_t nPhaseNo = CCachedFlow::GetCommPhaseNo();
    if (m_nCachedPhaseNo.load(std::memory_order_relaxed) != nPhaseNo) {
        m_nCachedPhaseNo.store(nPhaseNo, std::memory_order_release);
    }
    const int nCount = CCachedFlow::GetCount();
    if (m_nCachedCount.load(std::memory_order_relaxed) != nCount) {
        m_nCachedCount.store(nCount, std::memory_order_release);
    }
}

uint16_t CLockedCachedFlow::GetCommPhaseNo() const {
    return m_nCachedPhaseNo.load(std::memory_order_acquire);
}

int CLockedCachedFlow::GetCount() const {
    return m_nCachedCount.load(std::memory_order_acquire);
}

int CLockedCachedFlow::Append(const void *pData, int nLength) {
    int nId;
    {
        CMutexGuard guard(m_lock);
        if (IsCacheFull()) {
            return -1;
        }
        nId = AppendMessage(pData, nLength);
        RefreshCopies();
    }
    // Outside the lock: the reactor woken here reads the message at once, and
    // must not find the lock still held by this thread and sleep on it.
    if (nId >= 0) {
        NotifyAppended();
    }
    return nId;
}

int CLockedCachedFlow::Get(int nId, void *pBuffer, int nLength) {
    CMutexGuard guard(m_lock);
    const int nResult = CCachedFlow::Get(nId, pBuffer, nLength);
    RefreshCopies();
    ReleaseOldest();
    return nResult;
}

bool CLockedCachedFlow::Truncate(int nCount) {
    CMutexGuard guard(m_lock);
    const bool bResult = CCachedFlow::Truncate(nCount);
    RefreshCopies();
    return bResult;
}

void CLockedCachedFlow::SetCommPhaseNo(uint16_t nPhaseNo) {
    CMutexGuard guard(m_lock);
    CCachedFlow::SetCommPhaseNo(nPhaseNo);
    RefreshCopies();
}

int CLockedCachedFlow::AttachUnderFlow(CFlow *pFlow) {
    CMutexGuard guard(m_lock);
    const int nResult = CCachedFlow::AttachUnderFlow(pFlow);
    RefreshCopies();
    return nResult;
}
