// A flow that keeps its messages in memory: one contiguous copy per message in
// a cache list, found through an index of {address, length} entries. At most
// max cached messages are held; older ones are released, or kept by an
// optional under flow (owned) that can also receive every append.
// No lock: one thread at a time (CLockedCachedFlow is the shared variant).
#pragma once

#include <cstdint>
#include <memory>

#include "datastruct/cachelist.h"
#include "datastruct/flow.h"

class CPipeEventHandler;

class CCachedFlow : public CFlow {
public:
    // nMaxCached <= 0: no limit. nDataBlockSize is the capacity of a cache
    // block, so also the longest message the flow accepts.
    CCachedFlow(bool bWriteThrough, int nMaxCached, int nDataBlockSize);
    ~CCachedFlow() override;

    int GetCount() const override;
    uint16_t GetCommPhaseNo() const override;
    // Ids below the first cached one come from the under flow; a buffer shorter
    // than the message ends the process (emergency exit).
    int Get(int nId, void *pBuffer, int nLength) override;
    void SetCommPhaseNo(uint16_t nPhaseNo) override;
    // Without an under flow only a truncation to 0 is possible; any other
    // count is a fatal design error.
    bool Truncate(int nCount) override;
    // Refuses (-1, nothing changed) a message longer than the data block
    // size. Beyond max cached the oldest message is released to make room, or,
    // when the under flow does not hold it yet, the message is refused.
    int Append(const void *pData, int nLength) override;
    const int *GetCountAddress() const override;

    virtual const int *GetLastIdAddress() const;
    virtual const int *GetKiloBytesAddress() const;
    // Takes ownership of pFlow (destroying a different under flow held so
    // far), adopts its phase number and reloads this flow from it. Returns 0.
    virtual int AttachUnderFlow(CFlow *pFlow);
    // Gives the under flow back to the caller, who then owns it.
    virtual CFlow *DetachUnderFlow();
    // pListener->Notify() runs after every append, on the appending thread.
    virtual void SetAppendListener(CPipeEventHandler *pListener);
    virtual void ClearAppendListener();

protected:
    // Append without the listener's notification; the id, or -1.
    int AppendMessage(const void *pData, int nLength);
    // Tells the append listener, if any, that a message was appended.
    void NotifyAppended();
    // The held count has reached max cached.
    bool IsCacheFull() const;
    // nMessages more fit within max cached beside the held ones.
    bool HasRoomFor(int nMessages) const;
    // The longest message the flow accepts.
    int GetDataBlockSize() const { return m_nDataBlockSize; }
    // Releases the oldest held message; false when none is held.
    bool ReleaseOldest();
    // Releases the held messages whose ids are below nId.
    void ReleaseBelow(int nId);
    int GetFirstCachedId() const { return m_nFirstCachedId; }
    // Copies held message nId (first cached id <= nId < count) into the
    // buffer and returns its length; a buffer shorter than the message ends
    // the process.
    int CopyHeldMessage(int nId, void *pBuffer, int nLength) const;

private:
    struct TIndexEntry {
        const char *m_pData;  // null once the message is released
        int m_nLength;
    };
    enum {
        INDEX_BLOCK_SHIFT = 16,
        INDEX_BLOCK_ENTRIES = 1 << INDEX_BLOCK_SHIFT,
        INDEX_BLOCKS = 32767
    };

    TIndexEntry &Entry(int nId) const;
    void Empty();
    // Copies message nId to the under flow when it is the under flow's next one.
    void WriteThrough(int nId);

    bool m_bWriteThrough;
    std::unique_ptr<CFlow> m_pUnderFlow;
    int m_nFirstCachedId;
    int m_nMaxCached;
    int m_nDataBlockSize;
    // INDEX_BLOCKS pointers; a block is allocated with its first entry. Kept
    // with the settings, away from the counters every append writes, because
    // the locked flow's reader looks it up on another thread.
    std::unique_ptr<std::unique_ptr<TIndexEntry[]>[]> m_pIndex;
    CCacheList m_cache;
    int m_nCount;
    uint16_t m_nCommPhaseNo;
    int m_nLastId;
    int m_nTotalBytes;
    int m_nKiloBytes;
    CPipeEventHandler *m_pAppendListener;
};
