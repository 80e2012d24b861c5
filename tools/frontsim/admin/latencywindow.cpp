/*
 * Sorts latencies into histogram buckets a second at a time and reads percentiles back from the
 * counts. Record picks the slot by second modulo 60 and clears it when it still holds an older
 * second; Summary and Seconds skip stale slots, so no timer is needed to empty the ring.
 */
#include "latencywindow.h"

int CLatencyWindow::BucketOf(unsigned int nMicroseconds) {
    // Values 0 to 3 have a bucket each. They must leave here: __builtin_clz is undefined for 0,
    // and the shift below needs an exponent of at least 2.
    if (nMicroseconds < 4) {
        return static_cast<int>(nMicroseconds);
    }
    // Four buckets between each power of two and the next: the exponent and
    // the two bits below the leading one.
    const int nExponent = 31 - __builtin_clz(nMicroseconds);
    // 100 has exponent 6; 100 >> 4 is 6, whose low two bits are 2, so the bucket is 4 * 5 + 2 =
    // 22.
    const int nQuarter = static_cast<int>((nMicroseconds >> (nExponent - 2)) & 3);
    const int nBucket = 4 * (nExponent - 1) + nQuarter;
    return nBucket < BUCKETS ? nBucket : BUCKETS - 1;
}

unsigned int CLatencyWindow::BucketTop(int nBucket) {
    if (nBucket < 4) {
        return static_cast<unsigned int>(nBucket);
    }
    // Undoes BucketOf: bucket 22 gives exponent 6 and (4 + 2 + 1) << 4, less 1, is 111, the
    // largest value in it.
    const int nExponent = nBucket / 4 + 1;
    const unsigned long long nTop =
        (static_cast<unsigned long long>(4 + nBucket % 4 + 1) << (nExponent - 2)) - 1;
    return nTop > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<unsigned int>(nTop);
}

void CLatencyWindow::Record(unsigned int nMicroseconds, long long nNow) {
    TSlot &slot = m_slots[static_cast<size_t>(nNow % SECONDS)];
    if (slot.nSecond != nNow) {
        slot.nSecond = nNow;
        slot.nCount = 0;
        slot.counts.fill(0);
    }
    slot.nCount++;
    slot.counts[static_cast<size_t>(BucketOf(nMicroseconds))]++;
}

TLatencySecond CLatencyWindow::Percentiles(long long nSecond, unsigned int nCount,
                                           const THistogram &counts) {
    TLatencySecond result = {nSecond, nCount, 0, 0};
    // The rank of each percentile, counted from 1: the first value at or
    // above it is the percentile.
    const unsigned long long n50 = (static_cast<unsigned long long>(nCount) * 50 + 99) / 100;
    // Both ranks round up: 10 answers give ranks 5 and 10. With no answers both are 0, the loop
    // does not run and the percentiles stay 0.
    const unsigned long long n99 = (static_cast<unsigned long long>(nCount) * 99 + 99) / 100;
    unsigned long long nSeen = 0;
    for (int i = 0; i < BUCKETS && nSeen < n99; i++) {
        const unsigned long long nBefore = nSeen;
        nSeen += counts[static_cast<size_t>(i)];
        if (nBefore < n50 && nSeen >= n50) {
            result.nP50 = BucketTop(i);
        }
        if (nBefore < n99 && nSeen >= n99) {
            result.nP99 = BucketTop(i);
        }
    }
    return result;
}

TLatencySecond CLatencyWindow::Summary(long long nNow) const {
    THistogram counts{};
    unsigned int nCount = 0;
    for (const TSlot &slot : m_slots) {
        // Slots keep their old counts until Record reuses them.
        if (IsRecent(slot, nNow)) {
            nCount += slot.nCount;
            for (int i = 0; i < BUCKETS; i++) {
                counts[static_cast<size_t>(i)] += slot.counts[static_cast<size_t>(i)];
            }
        }
    }
    return Percentiles(nNow, nCount, counts);
}

std::vector<TLatencySecond> CLatencyWindow::Seconds(long long nNow) const {
    std::vector<TLatencySecond> seconds;
    for (long long nSecond = nNow - SECONDS + 1; nSecond <= nNow; nSecond++) {
        const TSlot &slot = m_slots[static_cast<size_t>(nSecond % SECONDS)];
        if (slot.nSecond == nSecond && slot.nCount > 0) {
            seconds.push_back(Percentiles(nSecond, slot.nCount, slot.counts));
        }
    }
    return seconds;
}
