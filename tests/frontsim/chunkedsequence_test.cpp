// The chunked sequence: elements in the order pushed across chunk ends,
// references that stay valid while it grows, and a clear that starts again.
#include "chunkedsequence.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ChunkedSequence, KeepsTheOrderPushedAcrossChunkEnds) {
    // With chunks of 4 the counts are an empty sequence, one short of a full chunk, exactly full,
    // one over, two full chunks, and three chunks plus one element.
    for (size_t nCount : {0u, 1u, 3u, 4u, 5u, 8u, 13u}) {
        SCOPED_TRACE(nCount);
        CChunkedSequence<int, 4> sequence;
        for (size_t i = 0; i < nCount; i++) {
            sequence.push_back(static_cast<int>(i * 10));
        }
        ASSERT_EQ(nCount, sequence.size());
        EXPECT_EQ(nCount == 0, sequence.empty());
        std::vector<int> seen;
        // The cast makes the loop use the const iterators.
        for (const int nValue : static_cast<const CChunkedSequence<int, 4> &>(sequence)) {
            seen.push_back(nValue);
        }
        ASSERT_EQ(nCount, seen.size());
        for (size_t i = 0; i < nCount; i++) {
            EXPECT_EQ(static_cast<int>(i * 10), sequence[i]);
            EXPECT_EQ(sequence[i], seen[i]);
        }
        if (nCount > 0) {
            EXPECT_EQ(static_cast<int>((nCount - 1) * 10), sequence.back());
        }
    }
}

TEST(ChunkedSequence, ReferencesStayValidWhileItGrows) {
    CChunkedSequence<int, 4> sequence;
    sequence.push_back(1);
    int &first = sequence[0];
    const int *pFirst = &first;
    // A hundred more elements need many new chunks; storage that moved its elements on growth, as
    // std::vector does, would leave pFirst dangling.
    for (int i = 0; i < 100; i++) {
        sequence.push_back(i);
    }
    EXPECT_EQ(pFirst, &sequence[0]);
    first = 7;
    EXPECT_EQ(7, sequence[0]);
    // Iterating by reference must change the stored elements: the 7 written through first becomes
    // -7.
    for (int &nValue : sequence) {
        nValue = -nValue;
    }
    EXPECT_EQ(-7, *pFirst);
}

TEST(ChunkedSequence, ClearStartsAgain) {
    CChunkedSequence<int, 4> sequence;
    // Six elements reach into a second chunk, so clear has more than the first one to reset.
    for (int i = 0; i < 6; i++) {
        sequence.push_back(i);
    }
    sequence.clear();
    EXPECT_TRUE(sequence.empty());
    EXPECT_FALSE(sequence.begin() != sequence.end());
    sequence.push_back(42);
    ASSERT_EQ(1u, sequence.size());
    EXPECT_EQ(42, sequence[0]);
}
