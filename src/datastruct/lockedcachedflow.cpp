#include "datastruct/lockedcachedflow.h"

#include "utility/fatalerror.h"

CLockedCachedFlow::CLockedCachedFlow(bool bWriteThrough, int nMaxCached, int nDataBlockSize)
    : CCachedFlow(bWriteThrough, nMaxCached, nDataBlockSize),
      m_nPublishedCount(0),
      m_nAppendsSinceFree(0),
      m_nReleasedId(0),
      m_nPublishedPhaseNo(0) {}

int CLockedCachedFlow::GetCount() const {
    return m_nPublishedCount.load(std::memory_order_acquire);
}

uint16_t CLockedCachedFlow::GetCommPhaseNo() const {
    return m_nPublishedPhaseNo.load(std::memory_order_acquire);
}

void CLockedCachedFlow::FreeReleasedMessages() {
    m_nAppendsSinceFree = 0;
    ReleaseBelow(m_nReleasedId.load(std::memory_order_acquire));
}

void CLockedCachedFlow::ResetAfterChange() {
    m_nReleasedId.store(GetFirstCachedId(), std::memory_order_release);
    m_nPublishedCount.store(CCachedFlow::GetCount(), std::memory_order_release);
    m_nPublishedPhaseNo.store(CCachedFlow::GetCommPhaseNo(), std::memory_order_release);
}

template <typename TChange>
int CLockedCachedFlow::ChangeWholeFlow(TChange change) {
    CMutexGuard appendGuard(m_appendLock);
    CMutexGuard readGuard(m_readLock);
    // The cached part must first agree with what reads released, since the
    // released id restarts from it afterwards.
    FreeReleasedMessages();
    const int nResult = change();
    ResetAfterChange();
    return nResult;
}

int CLockedCachedFlow::Append(const void *pData, int nLength) {
    int nId;
    {
        CMutexGuard guard(m_appendLock);
        if (IsCacheFull() || ++m_nAppendsSinceFree >= RELEASE_BATCH) {
            FreeReleasedMessages();
            if (IsCacheFull()) {
                return -1;
            }
        }
        nId = AppendMessage(pData, nLength);
        if (nId >= 0) {
            m_nPublishedCount.store(nId + 1, std::memory_order_release);
        }
    }
    // Outside the lock: the reactor woken here reads the message at once.
    if (nId >= 0) {
        NotifyAppended();
    }
    return nId;
}

int CLockedCachedFlow::AppendAll(const char *pData, const int *pnLengths, int nCount) {
    int nFirstId = -1;
    {
        CMutexGuard guard(m_appendLock);
        FreeReleasedMessages();
        if (nCount < 1 || !HasRoomFor(nCount)) {
            return -1;
        }
        for (int i = 0; i < nCount; i++) {
            if (pnLengths[i] < 0 || pnLengths[i] > GetDataBlockSize()) {
                return -1;
            }
        }
        for (int i = 0; i < nCount; i++) {
            const int nId = AppendMessage(pData, pnLengths[i]);
            if (nId < 0) {
                DESIGN_ERROR("the flow refused a message it had room for");
            }
            nFirstId = i == 0 ? nId : nFirstId;
            pData += pnLengths[i];
        }
        // Published once: the reader sees all of them or none.
        m_nPublishedCount.store(nFirstId + nCount, std::memory_order_release);
    }
    NotifyAppended();
    return nFirstId;
}

int CLockedCachedFlow::Get(int nId, void *pBuffer, int nLength) {
    {
        CMutexGuard guard(m_readLock);
        const int nReleasedId = m_nReleasedId.load(std::memory_order_relaxed);
        if (nId >= nReleasedId) {
            // Messages from the released id on stay held until this thread
            // moves the released id past them.
            const int nCount = m_nPublishedCount.load(std::memory_order_acquire);
            const int nResult = nId < nCount ? CopyHeldMessage(nId, pBuffer, nLength) : -1;
            if (nReleasedId < nCount) {
                m_nReleasedId.store(nReleasedId + 1, std::memory_order_release);
            }
            return nResult;
        }
    }
    // Released already: what the cached flow gives for it, which may come
    // from the under flow that appends write to.
    return ChangeWholeFlow([&] {
        const int nResult = CCachedFlow::Get(nId, pBuffer, nLength);
        ReleaseOldest();
        return nResult;
    });
}

bool CLockedCachedFlow::Truncate(int nCount) {
    return ChangeWholeFlow([&] { return CCachedFlow::Truncate(nCount) ? 1 : 0; }) != 0;
}

void CLockedCachedFlow::SetCommPhaseNo(uint16_t nPhaseNo) {
    ChangeWholeFlow([&] {
        CCachedFlow::SetCommPhaseNo(nPhaseNo);
        return 0;
    });
}

int CLockedCachedFlow::AttachUnderFlow(CFlow *pFlow) {
    return ChangeWholeFlow([&] { return CCachedFlow::AttachUnderFlow(pFlow); });
}
