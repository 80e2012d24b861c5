#include "platform/osclock.h"

#include <windows.h>

#include <ctime>

// 100-nanosecond units between 1601-01-01 (the system time's origin) and 1970-01-01.
static const unsigned long long EPOCH_OFFSET = 116444736000000000ULL;

// The wall clock in 100-nanosecond units since 1970.
static unsigned long long WallTicks() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks;
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    return ticks.QuadPart - EPOCH_OFFSET;
}

unsigned int OsMonotonicMillisecondClock() {
    // The performance counter runs from boot at a fixed rate and never steps;
    // its rate is fixed at boot, so one read of it is enough.
    static const long long s_nFrequency = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return frequency.QuadPart;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    const unsigned long long nCount = static_cast<unsigned long long>(counter.QuadPart);
    const unsigned long long nRate = static_cast<unsigned long long>(s_nFrequency);
    return static_cast<unsigned int>(nCount / nRate * 1000ULL + nCount % nRate * 1000ULL / nRate);
}

void OsWallClock(unsigned int *pSeconds, int *pMilliseconds) {
    const unsigned long long nTicks = WallTicks();
    *pSeconds = static_cast<unsigned int>(nTicks / 10000000ULL);
    *pMilliseconds = static_cast<int>(nTicks / 10000ULL % 1000ULL);
}

OsLocalTime OsLocalTimeOf(unsigned int nSeconds) {
    // The C library's local time: the zone of TZ when it is set, otherwise
    // the system's, with the daylight-saving rule of that date.
    const __time64_t seconds = static_cast<__time64_t>(nSeconds);
    tm local = {};
    if (_localtime64_s(&local, &seconds) != 0) {
        _gmtime64_s(&local, &seconds);
    }
    return OsLocalTime{local.tm_year + 1900,
                       local.tm_mon + 1,
                       local.tm_mday,
                       local.tm_hour,
                       local.tm_min,
                       local.tm_sec,
                       0};
}
