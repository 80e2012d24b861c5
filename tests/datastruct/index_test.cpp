/*
 * Checks a balanced search tree that holds pointers to records and orders them by a comparison
 * function given to its constructor. Small cases fix the exact shape after a rotation, while a
 * large run compares the tree with a multimap filled with the same records. CheckSubtree does the
 * structural work: it walks the nodes from the root, tests heights, balance and parent links, and
 * collects the records in order for the comparison. Records stay with the test and must outlive
 * their use through the index.
 */
#include "datastruct/index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/osprobe.h"

namespace {
struct Record {
    int nKey;
    int nSerial;  // order of insertion; not compared
};

// Returns exactly -1, 0 or 1, because the index treats other results as a design error. A plain
// subtraction of the keys would break that rule and could overflow.
int CompareRecords(const void *pFirst, const void *pSecond) {
    const int a = static_cast<const Record *>(pFirst)->nKey;
    const int b = static_cast<const Record *>(pSecond)->nKey;
    return a < b ? -1 : (a > b ? 1 : 0);
}

int Key(const CIndexNode *pNode) {
    return static_cast<const Record *>(pNode->m_pObject)->nKey;
}

// An absent child counts as 0, which gives a leaf the height max(0, 0) + 1 = 1.
int Height(const CIndexNode *pNode) {
    return pNode != nullptr ? pNode->m_nHeight : 0;
}

// Checks heights, balance and parent links below pNode and appends the
// records in order. Returns the number of nodes.
size_t CheckSubtree(const CIndexNode *pNode, std::vector<const Record *> *pInOrder) {
    // Uses EXPECT throughout, since the ASSERT macros need a function returning void; one bad node
    // therefore doesn't stop the walk.
    if (pNode == nullptr) {
        return 0;
    }
    size_t nCount = 1;
    if (pNode->m_pLeft != nullptr) {
        EXPECT_EQ(pNode, pNode->m_pLeft->m_pParent);
        nCount += CheckSubtree(pNode->m_pLeft, pInOrder);
    }
    // Taken between the left and right subtrees, which is what makes the collected list come out
    // in tree order.
    pInOrder->push_back(static_cast<const Record *>(pNode->m_pObject));
    if (pNode->m_pRight != nullptr) {
        EXPECT_EQ(pNode, pNode->m_pRight->m_pParent);
        nCount += CheckSubtree(pNode->m_pRight, pInOrder);
    }
    const int nLeft = Height(pNode->m_pLeft);
    const int nRight = Height(pNode->m_pRight);
    EXPECT_EQ(std::max(nLeft, nRight) + 1, pNode->m_nHeight);
    EXPECT_LE(std::abs(nLeft - nRight), 1);
    return nCount;
}

// A small deterministic generator, so that a failure repeats.
class CLcg {
public:
    explicit CLcg(uint32_t nSeed) : m_nState(nSeed) {}
    uint32_t Next() {
        // Unsigned arithmetic wraps modulo 2^32, as the generator needs. The lowest 8 bits repeat
        // after short periods, so they are dropped and results stay below 2^24.
        m_nState = m_nState * 1664525u + 1013904223u;
        return m_nState >> 8;
    }

private:
    uint32_t m_nState;
};
}  // namespace

TEST(Index, FindFirstOnEmptyIndexIsNull) {
    CIndex index(CompareRecords);
    const Record key = {1, 0};
    EXPECT_EQ(nullptr, index.GetRoot());
    EXPECT_EQ(nullptr, index.FindFirst(&key));
}

TEST(Index, AscendingThreeLeavesMiddleAtRoot) {
    const Record records[] = {{1, 0}, {2, 1}, {3, 2}};
    CIndex index(CompareRecords);
    for (const Record &r : records) {
        index.Insert(&r);
    }
    // Inserting 3 leaves node 1 with subtree heights 0 and 2, so one left rotation lifts 2 to the
    // root. The new root's parent link has to become null in the same step.
    const CIndexNode *pRoot = index.GetRoot();
    ASSERT_NE(nullptr, pRoot);
    EXPECT_EQ(&records[1], pRoot->m_pObject);
    EXPECT_EQ(2, pRoot->m_nHeight);
    EXPECT_EQ(nullptr, pRoot->m_pParent);
    ASSERT_NE(nullptr, pRoot->m_pLeft);
    ASSERT_NE(nullptr, pRoot->m_pRight);
    EXPECT_EQ(&records[0], pRoot->m_pLeft->m_pObject);
    EXPECT_EQ(&records[2], pRoot->m_pRight->m_pObject);
    EXPECT_EQ(1, pRoot->m_pLeft->m_nHeight);
    EXPECT_EQ(1, pRoot->m_pRight->m_nHeight);
}

TEST(Index, RotationsOfEveryShapeKeepTheTreeBalanced) {
    // Right-right, left-left, right-left and left-right insertions of three.
    const int ORDERS[][3] = {{1, 2, 3}, {3, 2, 1}, {1, 3, 2}, {3, 1, 2}};
    for (const auto &order : ORDERS) {
        // Shows the order as one number in a failure, such as 132 for 1, 3, 2.
        SCOPED_TRACE(order[0] * 100 + order[1] * 10 + order[2]);
        const Record records[] = {{order[0], 0}, {order[1], 1}, {order[2], 2}};
        CIndex index(CompareRecords);
        for (const Record &r : records) {
            index.Insert(&r);
        }
        ASSERT_NE(nullptr, index.GetRoot());
        EXPECT_EQ(2, Key(index.GetRoot()));
        EXPECT_EQ(2, index.GetRoot()->m_nHeight);
        std::vector<const Record *> inOrder;
        EXPECT_EQ(3u, CheckSubtree(index.GetRoot(), &inOrder));
    }
}

TEST(Index, FindFirstReturnsFirstInsertedOfEqualRecords) {
    const Record records[] = {{5, 0}, {5, 1}, {5, 2}};
    CIndex index(CompareRecords);
    const CIndexNode *pFirst = index.Insert(&records[0]);
    index.Insert(&records[1]);
    index.Insert(&records[2]);
    // The serial -1 matches no record, so a hit proves that only the key is compared. Three nodes
    // of height 2 put the second record at the root, so the search must go on to the left after
    // its first match.
    const Record key = {5, -1};
    EXPECT_EQ(pFirst, index.FindFirst(&key));
    EXPECT_EQ(&records[0], index.FindFirst(&key)->m_pObject);
    const Record missing = {4, -1};
    EXPECT_EQ(nullptr, index.FindFirst(&missing));
}

TEST(Index, ClearForgetsEveryNode) {
    const Record records[] = {{1, 0}, {2, 1}};
    CIndex index(CompareRecords);
    index.Insert(&records[0]);
    index.Insert(&records[1]);
    index.Clear();
    EXPECT_EQ(nullptr, index.GetRoot());
    EXPECT_EQ(nullptr, index.FindFirst(&records[0]));
    // The index must be usable again after Clear, with the next node becoming a root of its own.
    const CIndexNode *pNode = index.Insert(&records[1]);
    EXPECT_EQ(pNode, index.GetRoot());
    EXPECT_EQ(pNode, index.FindFirst(&records[1]));
}

TEST(Index, ManyInsertionsKeepAvlInvariantsAndMatchMultimap) {
    const int COUNT = 5000;
    const int KEY_RANGE = 1500;  // plenty of duplicates
    // Sized once and never grown, because the index and the multimap keep pointers to its
    // elements.
    std::vector<Record> records(COUNT);
    std::multimap<int, const Record *> reference;
    // Holds what Insert returned, in insertion order, to prove later that rotations relink nodes
    // and don't swap their records.
    std::vector<const CIndexNode *> nodes;
    CIndex index(CompareRecords);
    CLcg random(12345);
    for (int i = 0; i < COUNT; i++) {
        records[i] = Record{static_cast<int>(random.Next() % KEY_RANGE), i};
        nodes.push_back(index.Insert(&records[i]));
        reference.emplace(records[i].nKey, &records[i]);
        EXPECT_EQ(&records[i], nodes.back()->m_pObject);
    }

    // Node addresses stayed where Insert returned them.
    for (int i = 0; i < COUNT; i++) {
        ASSERT_EQ(&records[i], nodes[i]->m_pObject);
    }

    ASSERT_NE(nullptr, index.GetRoot());
    EXPECT_EQ(nullptr, index.GetRoot()->m_pParent);
    std::vector<const Record *> inOrder;
    // For 5000 nodes the bound is 1.45 * log2(5002), about 17.8, hence the limit of 18 below.
    EXPECT_EQ(static_cast<size_t>(COUNT), CheckSubtree(index.GetRoot(), &inOrder));
    // An AVL tree of n nodes is below 1.45 log2(n + 2) high.
    EXPECT_LE(index.GetRoot()->m_nHeight, 18);

    // In order: sorted by key, equal keys in insertion order, exactly as a
    // multimap keeps them.
    ASSERT_EQ(reference.size(), inOrder.size());
    // The sizes were just asserted equal, so this position stays inside inOrder.
    size_t i = 0;
    for (const auto &entry : reference) {
        ASSERT_EQ(entry.second, inOrder[i]) << "position " << i;
        i++;
    }

    // Keys lie between 0 and 1499, so -1 and 1500 test a search below and above everything stored.
    for (int nKey = -1; nKey <= KEY_RANGE; nKey++) {
        SCOPED_TRACE(nKey);
        const Record key = {nKey, -1};
        const CIndexNode *pFound = index.FindFirst(&key);
        const auto it = reference.find(nKey);
        if (it == reference.end()) {
            EXPECT_EQ(nullptr, pFound);
        } else {
            ASSERT_NE(nullptr, pFound);
            // multimap::find may return any equal entry; lower_bound is the first.
            EXPECT_EQ(reference.lower_bound(nKey)->second, pFound->m_pObject);
        }
    }
}

namespace {
int BrokenCompare(const void *, const void *) {
    return 2;
}
}  // namespace

TEST(IndexDeathTest, ComparisonOutsideMinusOneToOneIsADesignError) {
    const Record records[] = {{1, 0}, {2, 1}};
    CIndex index(BrokenCompare);
    // Both insertions run in the test process itself and have to get through; only the search is
    // expected to die.
    index.Insert(&records[0]);
    index.Insert(&records[1]);
    EXPECT_DEATH((OsStandardOutputToError(), index.FindFirst(&records[0])),
                 "DesignError:false in line .+");
}
