// Where a reactor reads the time: a monotonic millisecond clock for its loop,
// timers, heartbeats and rate limits, which a change of the system time does
// not move, and the wall clock for times that are shown or stored (log lines,
// session ids). System() reads the platform's clocks; a test hands a reactor a
// source it steps itself. Read from any thread; outlives its readers.
#pragma once

class CClockSource {
public:
    virtual ~CClockSource() {}
    // Milliseconds of a monotonic clock, modulo 2^32.
    virtual unsigned int GetMonotonicMilliseconds() const = 0;
    // Wall-clock seconds since 1970 and the millisecond within the second.
    virtual void GetWallClock(unsigned int *pSeconds, int *pMilliseconds) const = 0;

    unsigned int GetWallClockSeconds() const;

    // The platform's clocks; one stateless object for the whole process.
    static const CClockSource *System();
};
