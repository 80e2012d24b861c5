// The memory of this process as the kernel reports it in /proc/self/status,
// for the benchmarks that state what the library adds to a process. Linux
// only: elsewhere every figure reads 0.
#pragma once

#include <cstring>
#include <fstream>
#include <string>

// Megabytes of the status line that begins with pszKey ("VmRSS:"), 0 without one.
inline double StatusMegabytes(const char *pszKey) {
    std::ifstream status("/proc/self/status");
    const size_t nKeyLength = std::strlen(pszKey);
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, nKeyLength, pszKey) == 0) {
            return std::stod(line.substr(nKeyLength)) / 1024;
        }
    }
    return 0;
}

inline double ResidentMegabytes() {
    return StatusMegabytes("VmRSS:");
}

inline double PeakResidentMegabytes() {
    return StatusMegabytes("VmHWM:");
}
