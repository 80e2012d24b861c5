// The CPU time and context switches of this process (RUSAGE_SELF) or of the
// calling thread (RUSAGE_THREAD) as getrusage reports them, for the
// benchmarks that state what the library costs beside a bare baseline.
// Linux only (RUSAGE_THREAD), like the benchmarks that use it.
#pragma once

#include <sys/resource.h>

struct TCpuUsage {
    double dUserSeconds;
    double dSystemSeconds;
    long nVoluntarySwitches;  // each wait that ended is one
    long nInvoluntarySwitches;
};

inline double Seconds(const timeval &time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

inline TCpuUsage CpuUsage(int nWho) {
    rusage usage;
    getrusage(nWho, &usage);
    return {Seconds(usage.ru_utime), Seconds(usage.ru_stime), usage.ru_nvcsw, usage.ru_nivcsw};
}
