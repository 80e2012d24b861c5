#include "datastruct/cachelist.h"

#include <cstring>
#include <memory>

struct CCacheList::CBlock {
    explicit CBlock(int nCapacity)
        : m_pBuffer(new char[nCapacity > 0 ? nCapacity : 1]),
          m_nCapacity(nCapacity),
          m_nStart(0),
          m_nCount(0),
          m_pNext(nullptr) {}

    // Null when the bytes do not fit behind the held ones; an empty block
    // starts again at the beginning of its buffer.
    char *Append(const void *pData, int nLength) {
        // Space freed at the front is not reused while bytes are held: with capacity 100, start 60
        // and 30 held, 20 more are refused.
        if (m_nStart + m_nCount + nLength > m_nCapacity) {
            if (m_nCount > 0 || nLength > m_nCapacity) {
                return nullptr;
            }
            m_nStart = 0;
        }
        char *pCopy = m_pBuffer.get() + m_nStart + m_nCount;
        if (nLength > 0) {
            std::memcpy(pCopy, pData, nLength);
        }
        m_nCount += nLength;
        return pCopy;
    }

    std::unique_ptr<char[]> m_pBuffer;
    int m_nCapacity;
    int m_nStart;
    int m_nCount;
    CBlock *m_pNext;
};

CCacheList::CCacheList(int nBlockCapacity)
    : m_pFirst(nullptr),
      m_pLast(nullptr),
      m_nBlockCapacity(nBlockCapacity > 0 ? nBlockCapacity : 0),
      m_nSize(0) {
    m_pFirst = m_pLast = new CBlock(m_nBlockCapacity);
}

CCacheList::~CCacheList() {
    while (m_pFirst != nullptr) {
        CBlock *pNext = m_pFirst->m_pNext;
        delete m_pFirst;
        m_pFirst = pNext;
    }
}

char *CCacheList::Append(const void *pData, int nLength) {
    if (nLength < 0 || nLength > m_nBlockCapacity) {
        return nullptr;
    }
    char *pCopy = m_pLast->Append(pData, nLength);
    if (pCopy == nullptr) {
        CBlock *pBlock = new CBlock(m_nBlockCapacity);
        m_pLast->m_pNext = pBlock;
        m_pLast = pBlock;
        pCopy = pBlock->Append(pData, nLength);
    }
    m_nSize += static_cast<size_t>(nLength);
    return pCopy;
}

const char *CCacheList::Peek(int nWanted, int *pnCount) const {
    // A drained block with a successor is removed by Consume, so an empty first block means an
    // empty list.
    if (m_pFirst->m_nCount == 0) {
        *pnCount = 0;
        return nullptr;
    }
    const int nHeld = m_pFirst->m_nCount;
    *pnCount = nWanted < 0 ? 0 : (nWanted < nHeld ? nWanted : nHeld);
    return m_pFirst->m_pBuffer.get() + m_pFirst->m_nStart;
}

void CCacheList::Consume(int nLength) {
    if (nLength <= 0) {
        return;
    }
    CBlock *pBlock = m_pFirst;
    const int nTaken = nLength < pBlock->m_nCount ? nLength : pBlock->m_nCount;
    pBlock->m_nStart += nTaken;
    pBlock->m_nCount -= nTaken;
    m_nSize -= static_cast<size_t>(nTaken);
    if (pBlock->m_nCount == 0 && pBlock->m_pNext != nullptr) {
        m_pFirst = pBlock->m_pNext;
        delete pBlock;
    }
}

bool CCacheList::IsEmpty() const {
    return m_pFirst->m_nCount == 0;
}
