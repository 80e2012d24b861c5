// A byte queue made of chained blocks of one fixed capacity: the channel
// protocol's send cache and the store of a cached flow's messages.
// Bytes appended together stay contiguous and never move while held: a block
// that holds bytes never compacts, so the address returned by Append stays
// valid until those bytes are consumed. One thread at a time.
#pragma once

#include <cstddef>

class CCacheList {
public:
    explicit CCacheList(int nBlockCapacity);
    ~CCacheList();
    CCacheList(const CCacheList &) = delete;
    CCacheList &operator=(const CCacheList &) = delete;

    // Copies nLength bytes behind the held ones, in one block, and returns the
    // address of the copy. Null (nothing changed) when nLength is negative or
    // exceeds the block capacity.
    char *Append(const void *pData, int nLength);
    // The held bytes at the front of the first block: null when it holds
    // nothing, else their address with min(nWanted, held) in *pnCount.
    const char *Peek(int nWanted, int *pnCount) const;
    // Drops nLength bytes (at most what it holds) from the front of the first
    // block; an emptied first block with a successor is freed.
    void Consume(int nLength);
    bool IsEmpty() const;
    // The bytes held.
    size_t GetSize() const { return m_nSize; }

private:
    struct CBlock;

    CBlock *m_pFirst;
    CBlock *m_pLast;
    int m_nBlockCapacity;
    size_t m_nSize;
};
