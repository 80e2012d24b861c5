// The wall clock, as the reactor and the logs read it.
#pragma once

// Wall-clock seconds * 1000 + milliseconds, modulo 2^32.
unsigned int OsMillisecondClock();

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
