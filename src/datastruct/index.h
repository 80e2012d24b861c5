// An ordered index over records that live elsewhere: an AVL tree whose nodes
// point at the records, ordered by a comparison function given at
// construction. The engine's market data cache keeps one per look-up order.
// The index never owns the records. Nodes are never moved or freed before
// Clear or destruction, so a node pointer stays valid until then.
#pragma once

#include <deque>

struct CIndexNode {
    const void *m_pObject;  // the indexed record, not owned
    CIndexNode *m_pParent;  // null at the root
    CIndexNode *m_pLeft;
    CIndexNode *m_pRight;
    int m_nHeight;  // 1 for a leaf; a missing child counts as 0
};

class CIndex {
public:
    // Returns exactly -1, 0 or 1: first record smaller, equal, greater.
    using CompareFunc = int (*)(const void *pFirst, const void *pSecond);

    explicit CIndex(CompareFunc pCompare);
    virtual ~CIndex();
    CIndex(const CIndex &) = delete;
    CIndex &operator=(const CIndex &) = delete;

    // Adds a record; an equal record goes after (to the right of) the earlier
    // ones. O(log n) comparisons.
    CIndexNode *Insert(const void *pObject);

    // The earliest inserted node whose record compares equal to the key, or
    // null. The key need only be filled in where the comparison looks.
    CIndexNode *FindFirst(const void *pKey) const;

    // Forgets every node (the records are untouched).
    void Clear();

    CIndexNode *GetRoot() const { return m_pRoot; }

private:
    void Rebalance(CIndexNode *pNode);
    void ReplaceChild(CIndexNode *pParent, CIndexNode *pOld, CIndexNode *pNew);

    // A deque allocates in blocks and never moves its elements on push_back.
    std::deque<CIndexNode> m_nodes;
    CompareFunc m_pCompare;
    CIndexNode *m_pRoot;
};
