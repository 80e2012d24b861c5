// A cached flow shared between threads: the engine's request queues, appended
// to by application threads and read by the reactor thread through a
// CFlowReader. A full queue refuses appends instead of dropping messages, and
// every Get releases the oldest message, so one in-order reader frees each
// message right after reading it. GetCount and GetCommPhaseNo take no lock.
#pragma once

#include <atomic>

#include "datastruct/cachedflow.h"
#include "event/mutex.h"

class CLockedCachedFlow : public CCachedFlow {
public:
    CLockedCachedFlow(bool bWriteThrough, int nMaxCached, int nDataBlockSize);

    // The count as of the last change; may lag one message behind a
    // concurrent append.
    int GetCount() const override;
    // Also taken without the lock, from a copy kept like the count.
    uint16_t GetCommPhaseNo() const override;
    int Get(int nId, void *pBuffer, int nLength) override;
    void SetCommPhaseNo(uint16_t nPhaseNo) override;
    bool Truncate(int nCount) override;
    // -1 (nothing changed) when max cached messages are held.
    int Append(const void *pData, int nLength) override;
    int AttachUnderFlow(CFlow *pFlow) override;

private:
    // Refreshes the copies read without the lock; called under the lock
    // after every change.
    void RefreshCopies();

    std::atomic<int> m_nCachedCount;
    std::atomic<uint16_t> m_nCachedPhaseNo;
    CMutex m_lock;
};
