// The answers' latency over the last minute: one histogram a second, 60 of
// them in a ring, buckets a quarter of a power of two wide (so a percentile
// is within 19 % of the true value). The dashboard records into it from the
// front server's answer observer and reads it when it takes a snapshot, both
// on the server's thread; it is not locked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct TLatencySecond {
    long long nSecond;  // seconds since 1970
    unsigned int nCount;
    unsigned int nP50;  // microseconds
    unsigned int nP99;
};

class CLatencyWindow {
public:
    static const int SECONDS = 60;

    // One answer that took nMicroseconds, at nNow (seconds since 1970).
    void Record(unsigned int nMicroseconds, long long nNow);
    // The whole minute before nNow (nNow included): count and percentiles.
    TLatencySecond Summary(long long nNow) const;
    // Each second of the minute that had answers, oldest first.
    std::vector<TLatencySecond> Seconds(long long nNow) const;

private:
    static const int BUCKETS = 4 * 32;
    typedef std::array<unsigned int, BUCKETS> THistogram;
    struct TSlot {
        long long nSecond = -1;
        unsigned int nCount = 0;
        THistogram counts{};
    };

    static int BucketOf(unsigned int nMicroseconds);
    // The upper bound of a bucket, in microseconds.
    static unsigned int BucketTop(int nBucket);
    static TLatencySecond Percentiles(long long nSecond, unsigned int nCount,
                                      const THistogram &counts);
    bool IsRecent(const TSlot &slot, long long nNow) const {
        return slot.nSecond > nNow - SECONDS && slot.nSecond <= nNow;
    }

    std::array<TSlot, SECONDS> m_slots;
};
