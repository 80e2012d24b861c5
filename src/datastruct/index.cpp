/*
 * Keeps pointers to records in a height-balanced binary tree. An insertion descends from the root
 * to a free child slot, links the new node there and walks back up, correcting heights and
 * rotating where one side has become two levels deeper. Rotations keep the left-to-right order of
 * the nodes, and the look-up relies on that order to find the earliest of several equal records.
 * Nodes live in the deque, and the tree only links them.
 */
#include "datastruct/index.h"

#include <algorithm>

#include "utility/fatalerror.h"

static int Height(const CIndexNode *pNode) {
    return pNode != nullptr ? pNode->m_nHeight : 0;
}

static void UpdateHeight(CIndexNode *pNode) {
    pNode->m_nHeight = std::max(Height(pNode->m_pLeft), Height(pNode->m_pRight)) + 1;
}

// Lifts the left child of pNode above it and returns it; the caller links the
// returned node into pNode's former parent.
static CIndexNode *RotateRight(CIndexNode *pNode) {
    CIndexNode *pTop = pNode->m_pLeft;
    pNode->m_pLeft = pTop->m_pRight;
    if (pNode->m_pLeft != nullptr) {
        pNode->m_pLeft->m_pParent = pNode;
    }
    pTop->m_pRight = pNode;
    // The top node takes over the parent link here, but the parent's child link still names pNode
    // until the caller changes it.
    pTop->m_pParent = pNode->m_pParent;
    pNode->m_pParent = pTop;
    // pNode is now a child of pTop, so its height has to be right before pTop's is computed from
    // it.
    UpdateHeight(pNode);
    UpdateHeight(pTop);
    return pTop;
}

static CIndexNode *RotateLeft(CIndexNode *pNode) {
    CIndexNode *pTop = pNode->m_pRight;
    pNode->m_pRight = pTop->m_pLeft;
    if (pNode->m_pRight != nullptr) {
        pNode->m_pRight->m_pParent = pNode;
    }
    pTop->m_pLeft = pNode;
    pTop->m_pParent = pNode->m_pParent;
    pNode->m_pParent = pTop;
    UpdateHeight(pNode);
    UpdateHeight(pTop);
    return pTop;
}

CIndex::CIndex(CompareFunc pCompare) : m_pCompare(pCompare), m_pRoot(nullptr) {}

CIndex::~CIndex() {}

CIndexNode *CIndex::Insert(const void *pObject) {
    m_nodes.push_back(CIndexNode{pObject, nullptr, nullptr, nullptr, 1});
    CIndexNode *pNew = &m_nodes.back();
    if (m_pRoot == nullptr) {
        m_pRoot = pNew;
        return pNew;
    }
    CIndexNode *pNode = m_pRoot;
    for (;;) {
        // Equal records go right, which keeps them in insertion order from left to right.
        CIndexNode **ppChild =
            m_pCompare(pObject, pNode->m_pObject) < 0 ? &pNode->m_pLeft : &pNode->m_pRight;
        if (*ppChild == nullptr) {
            *ppChild = pNew;
            pNew->m_pParent = pNode;
            break;
        }
        pNode = *ppChild;
    }
    // The new leaf already has its right height of 1, so the walk starts at its parent.
    Rebalance(pNode);
    return pNew;
}

CIndexNode *CIndex::FindFirst(const void *pKey) const {
    CIndexNode *pCandidate = nullptr;
    CIndexNode *pNode = m_pRoot;
    while (pNode != nullptr) {
        // The record is the first argument, so -1 means that it is smaller than the key and the
        // search goes right.
        switch (m_pCompare(pNode->m_pObject, pKey)) {
            case -1:
                pNode = pNode->m_pRight;
                break;
            case 0:
                // An earlier equal record may lie to the left.
                pCandidate = pNode;
                pNode = pNode->m_pLeft;
                break;
            case 1:
                pNode = pNode->m_pLeft;
                break;
            default:
                DESIGN_ERROR("false");
        }
    }
    return pCandidate;
}

void CIndex::Clear() {
    m_nodes.clear();
    m_pRoot = nullptr;
}

void CIndex::ReplaceChild(CIndexNode *pParent, CIndexNode *pOld, CIndexNode *pNew) {
    pNew->m_pParent = pParent;
    if (pParent == nullptr) {
        m_pRoot = pNew;
    } else if (pParent->m_pLeft == pOld) {
        pParent->m_pLeft = pNew;
    } else {
        pParent->m_pRight = pNew;
    }
}

// AVL fix-up after an insertion below pNode, walking towards the root until a
// height stops changing.
void CIndex::Rebalance(CIndexNode *pNode) {
    while (pNode != nullptr) {
        const int nLeft = Height(pNode->m_pLeft);
        const int nRight = Height(pNode->m_pRight);
        // Read before any rotation, because rotating overwrites pNode's parent link.
        CIndexNode *pParent = pNode->m_pParent;
        if (nLeft - nRight >= 2) {
            CIndexNode *pLeft = pNode->m_pLeft;
            // A left child that leans right needs a rotation of its own first. Inserting 30, 10,
            // 20 leaves 30 with left height 2 and right height 0, and 20 to the right of 10: the
            // first rotation lifts 20 above 10, the second lifts it above 30, and 20 becomes the
            // root.
            if (Height(pLeft->m_pRight) > Height(pLeft->m_pLeft)) {
                pNode->m_pLeft = RotateLeft(pLeft);
            }
            ReplaceChild(pParent, pNode, RotateRight(pNode));
            pNode = pParent;
        } else if (nRight - nLeft >= 2) {
            CIndexNode *pRight = pNode->m_pRight;
            if (Height(pRight->m_pLeft) > Height(pRight->m_pRight)) {
                pNode->m_pRight = RotateRight(pRight);
            }
            ReplaceChild(pParent, pNode, RotateLeft(pNode));
            pNode = pParent;
        } else {
            const int nHeight = std::max(nLeft, nRight) + 1;
            // An unchanged height means that nothing above can have changed either, so the walk
            // ends.
            if (nHeight == pNode->m_nHeight) {
                return;
            }
            pNode->m_nHeight = nHeight;
            pNode = pParent;
        }
    }
}
