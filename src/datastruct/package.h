// A package: a window [head, tail) over a shared, reference-counted byte
// buffer that keeps head room in front of the data. Each protocol layer puts
// its header in front of the window (Push) or takes it off (Pop), so the bytes
// of the layers above are never copied; layers share a buffer with Attach.
// Packages and their buffers are used by one thread at a time: the counts are
// plain integers.
#pragma once

// A zero-filled byte block shared by packages; it frees itself with its last
// reference.
class CSharedBuffer {
public:
    explicit CSharedBuffer(int nSize);
    CSharedBuffer(const CSharedBuffer &) = delete;
    CSharedBuffer &operator=(const CSharedBuffer &) = delete;

    void AddRef() { m_nRefCount++; }
    void Release();
    char *Data() const { return m_pData; }
    int Size() const { return m_nSize; }

private:
    ~CSharedBuffer();

    char *m_pData;
    int m_nSize;
    int m_nRefCount;
};

class CPackage {
public:
    CPackage();
    CPackage(const CPackage &) = delete;
    CPackage &operator=(const CPackage &) = delete;
    virtual ~CPackage();

    // The id of the upper protocol the package is for, from this layer's header.
    virtual int GetActiveID();
    // Takes this layer's header off the window. Returns the length of the first
    // complete package including its header, -1 when more bytes are needed, or
    // another negative value for a bad package. The base takes the whole window.
    virtual int ValidPackage();
    // Puts this layer's header in front of the window; 0, negative on failure.
    virtual int MakePackage();

    // A new zero-filled buffer of nSize + nHeadRoom bytes with an empty window
    // at its end; the buffer held so far is released.
    void Allocate(int nSize, int nHeadRoom);
    // Opens the window over the whole data area behind the head room and
    // returns its head; null without a buffer.
    char *AllocateMax();
    // Shortens the window to n bytes when it is longer.
    void Truncate(int n) {
        if (n >= 0 && n < Length()) {
            m_pTail = m_pHead + n;
        }
    }
    // Grows the window n bytes to the front and returns the new head; null
    // (nothing changed) when n <= 0 or the buffer start would be passed.
    char *Push(int n);
    // Removes n bytes from the front and returns the old head; null (nothing
    // changed) when the window is shorter than n.
    char *Pop(int n) {
        if (n < 0 || Length() < n) {
            return nullptr;
        }
        char *pOldHead = m_pHead;
        m_pHead += n;
        return pOldHead;
    }
    // Shares the other package's buffer and takes over its window. Every
    // layer does this for every package it takes apart, mostly over the
    // buffer it already shares: that costs no reference count.
    void Attach(CPackage *pOther) {
        if (pOther->m_pBuffer != m_pBuffer || pOther->m_pBuffer == nullptr) {
            AttachBuffer(pOther);
            return;
        }
        m_pHead = pOther->m_pHead;
        m_pTail = pOther->m_pTail;
        m_nHeadRoom = pOther->m_nHeadRoom;
    }
    // Drops the buffer reference; the package is then empty.
    void Release();

    int Length() const { return static_cast<int>(m_pTail - m_pHead); }
    char *Data() const { return m_pHead; }
    int GetHeadRoom() const { return m_nHeadRoom; }

protected:
    // One past the last byte of the buffer; null without a buffer.
    char *BufferEnd() const;
    // Moves the tail; the caller keeps it inside the buffer.
    void SetTail(char *pTail) { m_pTail = pTail; }
    char *Tail() const { return m_pTail; }

private:
    // Attach to another buffer (or to none).
    void AttachBuffer(CPackage *pOther);

    // Head and tail are not neighbours: a layer moves the head (an 8-byte
    // store) just before the layer above reads head and tail, and a 16-byte
    // load of both that the compiler may make of neighbours cannot be served
    // from that store, which stalls every package on every layer.
    char *m_pHead;
    CSharedBuffer *m_pBuffer;
    char *m_pTail;
    int m_nHeadRoom;
};
