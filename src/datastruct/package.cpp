/*
 * Manages a byte window that starts empty at the end of a reference-counted buffer and grows
 * towards its front. Packages that share a buffer each keep their own head and tail, and the last
 * one to release it frees the bytes.
 */
#include "datastruct/package.h"

CSharedBuffer::CSharedBuffer(int nSize)
    : m_pData(new char[nSize > 0 ? nSize : 1]()), m_nSize(nSize), m_nRefCount(1) {}

CSharedBuffer::~CSharedBuffer() {
    delete[] m_pData;
}

void CSharedBuffer::Release() {
    // The count starts at 1 for the creator, so Allocate adds no reference of its own.
    if (--m_nRefCount < 1) {
        delete this;
    }
}

CPackage::CPackage() : m_pHead(nullptr), m_pBuffer(nullptr), m_pTail(nullptr), m_nHeadRoom(0) {}

CPackage::~CPackage() {
    Release();
}

int CPackage::GetActiveID() {
    return 0;
}

int CPackage::ValidPackage() {
    return Length();
}

int CPackage::MakePackage() {
    return 0;
}

void CPackage::Allocate(int nSize, int nHeadRoom) {
    Release();
    m_pBuffer = new CSharedBuffer(nSize + nHeadRoom);
    m_nHeadRoom = nHeadRoom;
    // With nSize 100 and nHeadRoom 20 the window starts empty at offset 120; Push(30) then moves
    // the head to 90, while AllocateMax would open 20 to 120.
    m_pHead = m_pTail = BufferEnd();
}

char *CPackage::AllocateMax() {
    if (m_pBuffer == nullptr) {
        return nullptr;
    }
    m_pHead = m_pBuffer->Data() + m_nHeadRoom;
    m_pTail = BufferEnd();
    return m_pHead;
}

char *CPackage::Push(int n) {
    if (n <= 0 || m_pBuffer == nullptr || n > m_pHead - m_pBuffer->Data()) {
        return nullptr;
    }
    m_pHead -= n;
    return m_pHead;
}

void CPackage::AttachBuffer(CPackage *pOther) {
    if (pOther == this) {
        return;
    }
    Release();
    if (pOther->m_pBuffer == nullptr) {
        return;
    }
    m_pBuffer = pOther->m_pBuffer;
    m_pBuffer->AddRef();
    m_pHead = pOther->m_pHead;
    m_pTail = pOther->m_pTail;
    m_nHeadRoom = pOther->m_nHeadRoom;
}

void CPackage::Release() {
    if (m_pBuffer != nullptr) {
        m_pBuffer->Release();
    }
    m_pBuffer = nullptr;
    m_pHead = m_pTail = nullptr;
}

char *CPackage::BufferEnd() const {
    return m_pBuffer == nullptr ? nullptr : m_pBuffer->Data() + m_pBuffer->Size();
}
