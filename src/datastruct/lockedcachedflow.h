// A cached flow shared between threads: the engine's request queues, appended
// to by application threads and read by the reactor thread through a
// CFlowReader. A full queue refuses appends instead of dropping messages, and
// every Get releases the oldest message, so one in-order reader frees each
// message right after reading it. GetCount and GetCommPhaseNo take no lock.
//
// Appends and reads do not share a lock, so that a message crossing from one
// core to the other costs no lock hand-over: appends serialise on the append
// lock and publish the count; Get copies a published message under the read
// lock, which only the reading thread and the rare whole-flow changes take,
// and publishes how far reading has released. The appending thread frees the
// bytes of released messages itself, every RELEASE_BATCH appends and whenever
// the queue looks full. Truncate, SetCommPhaseNo and AttachUnderFlow take both
// locks, and so does a Get of a message older than the cache, which reads the
// under flow that appends write to.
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
    // -1 (nothing changed) when max cached messages are held unread.
    int Append(const void *pData, int nLength) override;
    // Appends nCount messages that lie one after the other at pData, the
    // lengths in pnLengths, as one whole that a reader finds complete: the id
    // of the first, or -1 (nothing changed) when they do not all fit.
    int AppendAll(const char *pData, const int *pnLengths, int nCount);
    int AttachUnderFlow(CFlow *pFlow) override;

private:
    enum { RELEASE_BATCH = 32 };

    // Frees the messages that reads have released; under the append lock.
    void FreeReleasedMessages();
    // After a whole-flow change under both locks: the released id restarts at
    // the first cached id and the copies read without a lock are refreshed.
    void ResetAfterChange();
    // Runs change() under both locks, between the two steps above, and
    // returns its result.
    template <typename TChange>
    int ChangeWholeFlow(TChange change);

    // One cache line for what the appending thread writes, one for what the
    // reading thread writes, and one for what rarely changes.
    alignas(64) std::atomic<int> m_nPublishedCount;
    int m_nAppendsSinceFree;
    alignas(64) std::atomic<int> m_nReleasedId;
    alignas(64) std::atomic<uint16_t> m_nPublishedPhaseNo;
    CMutex m_appendLock;
    CMutex m_readLock;
};
