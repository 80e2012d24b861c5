// The CPU time and context switches of this process (RUSAGE_SELF) or of the
// calling thread (RUSAGE_THREAD) as getrusage reports them, and the
// involuntary switches of any thread of this process by its id, for the
// benchmarks that state what the library costs beside a bare baseline.
// Linux only (RUSAGE_THREAD, /proc), like the benchmarks that use it.
#pragma once

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <string>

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

// The calling thread's id, as /proc names it.
inline int CurrentThreadId() {
    return static_cast<int>(syscall(SYS_gettid));
}

// How often the scheduler took the CPU from the thread nTid of this process
// while it could still run; -1 when the thread is gone.
inline long InvoluntarySwitchesOf(int nTid) {
    std::ifstream status("/proc/self/task/" + std::to_string(nTid) + "/status");
    const std::string key = "nonvoluntary_ctxt_switches:";
    for (std::string sLine; std::getline(status, sLine);) {
        if (sLine.compare(0, key.size(), key) == 0) {
            return std::stol(sLine.substr(key.size()));
        }
    }
    return -1;
}
