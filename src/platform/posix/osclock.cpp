/*
 * Reads the system's monotonic and wall clocks and breaks seconds down into local calendar fields;
 * no state is kept between calls.
 */
#include "platform/osclock.h"

#include <sys/time.h>
#include <time.h>

unsigned int OsMonotonicMillisecondClock() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The sum is made in 64 bits and then cut to 32, so it wraps after about 49.7 days. Unsigned
    // subtraction still gives the elapsed time: from 4294967290 to 4 is 10.
    return static_cast<unsigned int>(static_cast<unsigned long long>(now.tv_sec) * 1000ULL +
                                     static_cast<unsigned long long>(now.tv_nsec / 1000000));
}

void OsWallClock(unsigned int *pSeconds, int *pMilliseconds) {
    timeval now;
    gettimeofday(&now, nullptr);
    *pSeconds = static_cast<unsigned int>(now.tv_sec);
    *pMilliseconds = static_cast<int>(now.tv_usec / 1000);
}

OsLocalTime OsLocalTimeOf(unsigned int nSeconds) {
    const time_t seconds = static_cast<time_t>(nSeconds);
    tm local = {};
    localtime_r(&seconds, &local);
    return OsLocalTime{local.tm_year + 1900,
                       local.tm_mon + 1,
                       local.tm_mday,
                       local.tm_hour,
                       local.tm_min,
                       local.tm_sec,
                       0};
}
