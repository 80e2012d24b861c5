#include "datastruct/cachelist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>

namespace {

std::string Bytes(int nLength, char chFirst) {
    std::string bytes(nLength, '\0');
    for (int i = 0; i < nLength; i++) {
        bytes[i] = static_cast<char>(chFirst + i);
    }
    return bytes;
}

// The bytes Peek offers from the first block.
std::string Front(const CCacheList &cache, int nWanted) {
    int nCount = -1;
    const char *p = cache.Peek(nWanted, &nCount);
    return p != nullptr ? std::string(p, nCount) : std::string();
}

}  // namespace

TEST(CacheList, AppendsThatFitShareABlockAndTheRestStartANewOne) {
    CCacheList cache(100);
    EXPECT_TRUE(cache.IsEmpty());
    const std::string a = Bytes(30, 'a'), b = Bytes(30, 'b'), c = Bytes(30, 'c'),
                      d = Bytes(30, 'd');
    char *pA = cache.Append(a.data(), 30);
    char *pB = cache.Append(b.data(), 30);
    char *pC = cache.Append(c.data(), 30);
    char *pD = cache.Append(d.data(), 30);  // 10 bytes left: a new block
    ASSERT_NE(nullptr, pA);
    EXPECT_EQ(pA + 30, pB);
    EXPECT_EQ(pA + 60, pC);
    ASSERT_NE(nullptr, pD);
    EXPECT_NE(pA + 90, pD);
    EXPECT_FALSE(cache.IsEmpty());
    // Peek serves the first block only, at most what is wanted.
    EXPECT_EQ(a + b + c, Front(cache, 1000));
    EXPECT_EQ(a.substr(0, 7), Front(cache, 7));
    // Consume takes at most what the first block holds, then frees it.
    cache.Consume(1000);
    EXPECT_EQ(d, Front(cache, 1000));
    EXPECT_EQ(d, std::string(pD, 30));
    cache.Consume(30);
    EXPECT_TRUE(cache.IsEmpty());
    int nCount = -1;
    EXPECT_EQ(nullptr, cache.Peek(1, &nCount));
    EXPECT_EQ(0, nCount);
}

TEST(CacheList, BlockHoldingBytesNeverCompactsButAnEmptyOneStartsAgain) {
    CCacheList cache(100);
    const std::string first = Bytes(60, 'A');
    char *pFirst = cache.Append(first.data(), 60);
    cache.Consume(50);  // 10 bytes held at offset 50
    const std::string second = Bytes(50, 'a');
    char *pSecond = cache.Append(second.data(), 50);
    ASSERT_NE(nullptr, pSecond);
    EXPECT_TRUE(pSecond < pFirst || pSecond >= pFirst + 100);
    EXPECT_EQ(first.substr(50), std::string(pFirst + 50, 10));  // did not move
    EXPECT_EQ(first.substr(50), Front(cache, 100));
    cache.Consume(10);
    EXPECT_EQ(second, Front(cache, 100));

    // The only block, emptied, takes the next append at its beginning.
    CCacheList single(100);
    char *pStart = single.Append(first.data(), 60);
    single.Consume(60);
    EXPECT_TRUE(single.IsEmpty());
    EXPECT_EQ(pStart, single.Append(second.data(), 50));
}

TEST(CacheList, AppendBeyondTheBlockCapacityIsRefusedAndChangesNothing) {
    CCacheList cache(100);
    const std::string held = Bytes(40, 'h');
    cache.Append(held.data(), 40);
    const std::string big(101, 'x');
    EXPECT_EQ(nullptr, cache.Append(big.data(), 101));
    EXPECT_EQ(nullptr, cache.Append(big.data(), -1));
    EXPECT_EQ(held, Front(cache, 1000));
    cache.Consume(40);
    EXPECT_TRUE(cache.IsEmpty());
    // Exactly the capacity fits in a block.
    char *pFull = cache.Append(big.data(), 100);
    ASSERT_NE(nullptr, pFull);
    EXPECT_EQ(std::string(100, 'x'), Front(cache, 1000));
}

// Random appends and consumes over many blocks against a byte queue: the
// order of bytes and every held copy's address and content are kept.
TEST(CacheList, KeepsOrderAndAddressesOverManyBlocks) {
    const int CAPACITY = 64;
    CCacheList cache(CAPACITY);
    std::deque<char> model;
    struct THeld {
        const char *p;
        std::string bytes;
    };
    std::deque<THeld> held;  // appended copies, oldest first
    uint32_t nSeed = 12345;
    auto next = [&nSeed](uint32_t nRange) {
        nSeed = nSeed * 1103515245u + 12345u;
        return (nSeed >> 16) % nRange;
    };
    int nBytesConsumed = 0;
    for (int nStep = 0; nStep < 20000; nStep++) {
        if (next(2) != 0) {
            const int nLength = static_cast<int>(next(CAPACITY + 1));
            std::string bytes(nLength, '\0');
            for (char &ch : bytes) {
                ch = static_cast<char>(next(256));
            }
            const char *p = cache.Append(bytes.data(), nLength);
            ASSERT_NE(nullptr, p);
            model.insert(model.end(), bytes.begin(), bytes.end());
            held.push_back({p, bytes});
        } else {
            int nCount = 0;
            const char *p = cache.Peek(static_cast<int>(next(CAPACITY)) + 1, &nCount);
            if (p == nullptr) {
                ASSERT_TRUE(model.empty());
                continue;
            }
            ASSERT_LE(static_cast<size_t>(nCount), model.size());
            ASSERT_TRUE(std::equal(p, p + nCount, model.begin()));
            cache.Consume(nCount);
            model.erase(model.begin(), model.begin() + nCount);
            nBytesConsumed += nCount;
        }
        // Drop the copies that are wholly consumed; the rest must be intact.
        while (!held.empty() && static_cast<int>(held.front().bytes.size()) <= nBytesConsumed) {
            nBytesConsumed -= static_cast<int>(held.front().bytes.size());
            held.pop_front();
        }
        // Every copy now and then, else the oldest (partly consumed) and the newest.
        for (size_t i = 0; i < held.size(); i++) {
            if (nStep % 64 != 0 && i != 0 && i + 1 != held.size()) {
                continue;
            }
            const size_t nSkip = i == 0 ? nBytesConsumed : 0;
            const THeld &copy = held[i];
            ASSERT_EQ(0, std::memcmp(copy.p + nSkip, copy.bytes.data() + nSkip,
                                     copy.bytes.size() - nSkip))
                << "step " << nStep << ", held copy " << i;
        }
    }
    EXPECT_EQ(model.empty(), cache.IsEmpty());
}
