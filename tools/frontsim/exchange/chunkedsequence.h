// A sequence that grows at its end in chunks of a fixed number of elements:
// like a deque, its elements never move, so references stay valid while it
// grows, and a chunk of many elements is one allocation (for large chunks
// straight from the system), where a deque of large elements makes one per
// element, and a vector moves everything as it grows. The exchange keeps its
// orders and trades in them. Not thread-safe.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

template <class T, size_t CHUNK>
class CChunkedSequence {
public:
    template <class TSequence, class TValue>
    class CIterator {
    public:
        CIterator(TSequence *pSequence, size_t nIndex) : m_pSequence(pSequence), m_nIndex(nIndex) {}
        TValue &operator*() const { return (*m_pSequence)[m_nIndex]; }
        CIterator &operator++() {
            m_nIndex++;
            return *this;
        }
        bool operator!=(const CIterator &other) const { return m_nIndex != other.m_nIndex; }

    private:
        TSequence *m_pSequence;
        size_t m_nIndex;
    };
    typedef CIterator<CChunkedSequence, T> iterator;
    typedef CIterator<const CChunkedSequence, const T> const_iterator;

    size_t size() const { return m_nSize; }
    bool empty() const { return m_nSize == 0; }
    T &operator[](size_t nIndex) { return m_chunks[nIndex / CHUNK][nIndex % CHUNK]; }
    const T &operator[](size_t nIndex) const { return m_chunks[nIndex / CHUNK][nIndex % CHUNK]; }
    T &back() { return (*this)[m_nSize - 1]; }
    const T &back() const { return (*this)[m_nSize - 1]; }
    void push_back(const T &value) {
        if (m_nSize == m_chunks.size() * CHUNK) {
            m_chunks.emplace_back(new T[CHUNK]);
        }
        m_chunks.back()[m_nSize % CHUNK] = value;
        m_nSize++;
    }
    void clear() {
        m_chunks.clear();
        m_nSize = 0;
    }
    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, m_nSize); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_nSize); }

private:
    std::vector<std::unique_ptr<T[]>> m_chunks;
    size_t m_nSize = 0;
};
