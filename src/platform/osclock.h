// The clocks: a monotonic one for time-outs and timers, the wall clock for
// dates and times of day that are shown or stored.
#pragma once

// Milliseconds of a monotonic clock (never stepped by clock changes), modulo 2^32.
unsigned int OsMonotonicMillisecondClock();

// The wall clock as seconds since 1970 and the millisecond within the second.
void OsWallClock(unsigned int *pSeconds, int *pMilliseconds);

struct OsLocalTime {
    int nYear;   // four digits
    int nMonth;  // 1 to 12
    int nDay;    // 1 to 31
    int nHour;
    int nMinute;
    int nSecond;
    int nMillisecond;
};

// The local date and time of nSeconds since 1970; nMillisecond is 0.
OsLocalTime OsLocalTimeOf(unsigned int nSeconds);
