// A clock source that a test moves: time passes only when the test says so
// (both clocks advance together), and the wall clock alone can be stepped
// either way, as NTP or an operator does. Readable from any thread.
#pragma once

#include <atomic>

#include "event/clocksource.h"

class CSteppedClock : public CClockSource {
public:
    // The monotonic clock starts at nMonotonicStart (near 2^32 to see it wrap),
    // the wall clock at nWallStartSeconds since 1970.
    explicit CSteppedClock(unsigned int nMonotonicStart = 1000,
                           unsigned int nWallStartSeconds = 1798761600)
        : m_nMonotonic(nMonotonicStart),
          m_nWallMilliseconds(static_cast<long long>(nWallStartSeconds) * 1000) {}

    unsigned int GetMonotonicMilliseconds() const override { return m_nMonotonic; }
    void GetWallClock(unsigned int *pSeconds, int *pMilliseconds) const override {
        const long long nWall = m_nWallMilliseconds;
        *pSeconds = static_cast<unsigned int>(nWall / 1000);
        *pMilliseconds = static_cast<int>(nWall % 1000);
    }

    void Advance(unsigned int nMilliseconds) {
        m_nMonotonic += nMilliseconds;
        m_nWallMilliseconds += nMilliseconds;
    }
    void StepWall(int nSeconds) { m_nWallMilliseconds += static_cast<long long>(nSeconds) * 1000; }

private:
    std::atomic<unsigned int> m_nMonotonic;
    std::atomic<long long> m_nWallMilliseconds;
};
