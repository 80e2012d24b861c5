#include "datastruct/cachedflow.h"

#include <climits>
#include <cstring>
#include <vector>

#include "event/pipeeventhandler.h"
#include "utility/fatalerror.h"

CCachedFlow::CCachedFlow(bool bWriteThrough, int nMaxCached, int nDataBlockSize)
    : m_bWriteThrough(bWriteThrough),
      m_nFirstCachedId(0),
      m_nMaxCached(nMaxCached),
      m_nDataBlockSize(nDataBlockSize),
      m_pIndex(new std::unique_ptr<TIndexEntry[]>[INDEX_BLOCKS]),
      m_cache(nDataBlockSize),
      m_nCount(0),
      m_nCommPhaseNo(0),
      m_nLastId(0),
      m_nTotalBytes(0),
      m_nKiloBytes(0),
      m_pAppendListener(nullptr) {
    Empty();
}

CCachedFlow::~CCachedFlow() = default;

int CCachedFlow::GetCount() const {
    return m_nCount;
}

uint16_t CCachedFlow::GetCommPhaseNo() const {
    return m_nCommPhaseNo;
}

// This is the counter of the under flow, not of this flow, and null when there is none.
const int *CCachedFlow::GetCountAddress() const {
    return m_pUnderFlow != nullptr ? m_pUnderFlow->GetCountAddress() : nullptr;
}

const int *CCachedFlow::GetLastIdAddress() const {
    return &m_nLastId;
}

const int *CCachedFlow::GetKiloBytesAddress() const {
    return &m_nKiloBytes;
}

// The high bits of the id choose the block and the low 16 the entry: id 70000 is entry 4464 of
// block 1. The block must already be allocated.
CCachedFlow::TIndexEntry &CCachedFlow::Entry(int nId) const {
    const unsigned int nUnsignedId = static_cast<unsigned int>(nId);
    return m_pIndex[nUnsignedId >> INDEX_BLOCK_SHIFT][nUnsignedId & (INDEX_BLOCK_ENTRIES - 1)];
}

// The last id, the byte totals and the phase number are left as they are.
void CCachedFlow::Empty() {
    m_nFirstCachedId = 0;
    // Rounded up, so a partly filled block is freed too: 65537 messages occupy 2 blocks.
    const int nBlocks = static_cast<int>(
        (static_cast<unsigned int>(m_nCount) + INDEX_BLOCK_ENTRIES - 1) >> INDEX_BLOCK_SHIFT);
    for (int i = 0; i < nBlocks; i++) {
        m_pIndex[i].reset();
    }
    m_nCount = 0;
    int nHeld = 0;
    // Peek shows one cache block at a time, so this drains block after block until nothing is
    // held.
    while (m_cache.Peek(INT_MAX, &nHeld) != nullptr) {
        m_cache.Consume(nHeld);
    }
}

bool CCachedFlow::IsCacheFull() const {
    return m_nMaxCached > 0 && m_nCount - m_nFirstCachedId >= m_nMaxCached;
}

bool CCachedFlow::HasRoomFor(int nMessages) const {
    return m_nMaxCached <= 0 || m_nMaxCached - (m_nCount - m_nFirstCachedId) >= nMessages;
}

bool CCachedFlow::ReleaseOldest() {
    if (m_nFirstCachedId >= m_nCount) {
        return false;
    }
    TIndexEntry &entry = Entry(m_nFirstCachedId);
    // The oldest message lies at the front of the cache, whole within one block, so a single
    // Consume removes exactly its bytes.
    m_cache.Consume(entry.m_nLength);
    entry.m_pData = nullptr;
    m_nFirstCachedId++;
    return true;
}

void CCachedFlow::ReleaseBelow(int nId) {
    while (m_nFirstCachedId < nId && ReleaseOldest()) {
    }
}

int CCachedFlow::Append(const void *pData, int nLength) {
    const int nId = AppendMessage(pData, nLength);
    if (nId >= 0) {
        NotifyAppended();
    }
    return nId;
}

void CCachedFlow::NotifyAppended() {
    if (m_pAppendListener != nullptr) {
        m_pAppendListener->Notify();
    }
}

int CCachedFlow::AppendMessage(const void *pData, int nLength) {
    if (nLength < 0 || nLength > m_nDataBlockSize) {
        return -1;
    }
    const int nId = m_nCount;
    const bool bNewIndexBlock = (nId & (INDEX_BLOCK_ENTRIES - 1)) == 0;
    if (bNewIndexBlock && (nId >> INDEX_BLOCK_SHIFT) >= INDEX_BLOCKS) {
        return -1;  // the index table is full
    }
    if (IsCacheFull()) {
        // The oldest message may go only when the under flow already has it.
        if (m_pUnderFlow != nullptr && m_pUnderFlow->GetCount() <= m_nFirstCachedId) {
            return -1;
        }
        ReleaseOldest();
    }
    // Allocated only after the last refusal, so that a refused message changes nothing.
    if (bNewIndexBlock) {
        m_pIndex[nId >> INDEX_BLOCK_SHIFT].reset(new TIndexEntry[INDEX_BLOCK_ENTRIES]);
    }
    const char *pCopy = m_cache.Append(pData, nLength);
    TIndexEntry &entry = Entry(nId);
    entry.m_pData = pCopy;
    entry.m_nLength = nLength;
    m_nCount = nId + 1;
    if (m_bWriteThrough) {
        WriteThrough(nId);
    }
    m_nLastId = nId;
    // Unsigned: the byte total wraps instead of overflowing.
    const unsigned int nTotal = static_cast<unsigned int>(m_nTotalBytes) + nLength + 8;
    m_nTotalBytes = static_cast<int>(nTotal);
    m_nKiloBytes = static_cast<int>(nTotal >> 10);
    return nId;
}

void CCachedFlow::WriteThrough(int nId) {
    const int nUnderCount = m_pUnderFlow != nullptr ? m_pUnderFlow->GetCount() : -1;
    // Only the under flow's next id is copied. While three messages are reloaded from it, ids 0 to
    // 2 do not match its count of 3 and are not written back; the next append, id 3, is.
    if (nId != nUnderCount || m_nCount == nUnderCount) {
        return;
    }
    const TIndexEntry &entry = Entry(nId);
    m_pUnderFlow->Append(entry.m_pData, entry.m_nLength);
}

int CCachedFlow::Get(int nId, void *pBuffer, int nLength) {
    if (nId < m_nFirstCachedId) {
        return m_pUnderFlow != nullptr ? m_pUnderFlow->Get(nId, pBuffer, nLength) : -1;
    }
    if (nId >= m_nCount) {
        return -1;
    }
    return CopyHeldMessage(nId, pBuffer, nLength);
}

int CCachedFlow::CopyHeldMessage(int nId, void *pBuffer, int nLength) const {
    const TIndexEntry &entry = Entry(nId);
    if (entry.m_nLength > nLength) {
        EMERGENCY_EXIT("Insufficient buffer length while reading CFlow");
    }
    if (entry.m_nLength > 0) {
        std::memcpy(pBuffer, entry.m_pData, entry.m_nLength);
    }
    return entry.m_nLength;
}

void CCachedFlow::SetCommPhaseNo(uint16_t nPhaseNo) {
    // Setting the same phase again keeps the messages; a different one discards them. The under
    // flow is told in both cases.
    if (nPhaseNo != m_nCommPhaseNo) {
        Empty();
        m_nCommPhaseNo = nPhaseNo;
    }
    if (m_pUnderFlow != nullptr) {
        m_pUnderFlow->SetCommPhaseNo(nPhaseNo);
    }
}

bool CCachedFlow::Truncate(int nCount) {
    if (m_pUnderFlow != nullptr) {
        if (!m_pUnderFlow->Truncate(nCount)) {
            return false;
        }
        // The held messages may reach beyond the new end, so everything is reloaded from the
        // shortened under flow.
        AttachUnderFlow(m_pUnderFlow.get());
        return true;
    }
    if (nCount != 0) {
        DESIGN_ERROR("CCachedFlow can't truncate great 0 ");
    }
    Empty();
    return true;
}

int CCachedFlow::AttachUnderFlow(CFlow *pFlow) {
    // Truncate passes the flow already owned here; resetting the pointer to itself would destroy
    // that flow before the reload.
    if (pFlow != m_pUnderFlow.get()) {
        m_pUnderFlow.reset(pFlow);
    }
    Empty();
    if (pFlow == nullptr) {
        return 0;
    }
    m_nCommPhaseNo = pFlow->GetCommPhaseNo();
    std::vector<char> buffer(m_nDataBlockSize > 0 ? m_nDataBlockSize : 1);
    const int nUnderCount = pFlow->GetCount();
    // With 10 messages below and room for 4, the load ends with ids 6 to 9 held and the count at
    // 10.
    for (int nId = 0; nId < nUnderCount; nId++) {
        const int nLength = pFlow->Get(nId, buffer.data(), m_nDataBlockSize);
        // Not the virtual Append: a locked flow would refuse once full, where
        // the load has to release the oldest messages and keep the ids. A
        // message the under flow cannot give ends the load, so that no id
        // shifts.
        if (nLength < 0 || CCachedFlow::Append(buffer.data(), nLength) < 0) {
            break;
        }
    }
    return 0;
}

CFlow *CCachedFlow::DetachUnderFlow() {
    // Messages held in memory stay readable, but Get then returns -1 for ids below the first
    // cached one.
    return m_pUnderFlow.release();
}

void CCachedFlow::SetAppendListener(CPipeEventHandler *pListener) {
    m_pAppendListener = pListener;
}

void CCachedFlow::ClearAppendListener() {
    m_pAppendListener = nullptr;
}
