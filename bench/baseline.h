// Baselines measured in the same run as the benchmark beside them, since the
// machines are shared and noisy: the ratio says more than the absolute time.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

// Two buffers of nBytes in one allocation, each starting a cache line, the
// second a cache line behind the end of the first, at one of PLACEMENTS
// places a quarter of a page apart. A store and a later load whose addresses
// share their low 12 bits look dependent to the processor (4K aliasing) and
// stall it: two separate heap blocks placed so slowed a 140-byte memcpy from 3
// to 16 ns, and a destination sharing those bits with the stack of the timing
// loop a 392-byte one from 3 to 9 ns. A figure taken at every placement, the
// fastest kept, no longer depends on where the heap and the stack happen to be.
class CBufferPair {
public:
    static const int PLACEMENTS = 4;

    CBufferPair(size_t nBytes, int nPlacement)
        : m_nSecondOffset((nBytes + 63) / 64 * 64 + 64),
          m_buffer(PAGE + 64 + m_nSecondOffset + nBytes) {
        const uintptr_t nAddress = reinterpret_cast<uintptr_t>(m_buffer.data());
        m_nFirstOffset = (64 - nAddress % 64) % 64 + nPlacement * (PAGE / PLACEMENTS);
    }
    char *First() { return m_buffer.data() + m_nFirstOffset; }
    char *Second() { return First() + m_nSecondOffset; }

private:
    static const size_t PAGE = 4096;
    size_t m_nSecondOffset;
    std::vector<char> m_buffer;
    size_t m_nFirstOffset;
};

// Nanoseconds per call of operation, timed over nCalls calls.
template <class TOperation>
double NanosecondsPerCall(int nCalls, TOperation operation) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < nCalls; i++) {
        operation();
    }
    const std::chrono::duration<double, std::nano> elapsed =
        std::chrono::steady_clock::now() - start;
    return elapsed.count() / nCalls;
}

// Nanoseconds of one memcpy of nBytes from the first buffer of the pair to the
// second, through a pointer the compiler cannot see into, so that every copy
// really runs.
inline double MemcpyNanoseconds(CBufferPair &buffers, size_t nBytes, int nCopies) {
    void *(*volatile pMemcpy)(void *, const void *, size_t) = std::memcpy;
    return NanosecondsPerCall(nCopies, [&] {
        pMemcpy(buffers.Second(), buffers.First(), nBytes);
        benchmark::DoNotOptimize(buffers.Second());
    });
}

// The fastest placement's figure.
inline double MemcpyNanoseconds(size_t nBytes) {
    double dFastest = 0;
    for (int i = 0; i < CBufferPair::PLACEMENTS; i++) {
        CBufferPair buffers(nBytes, i);
        std::memset(buffers.First(), 'x', nBytes);
        const double d = MemcpyNanoseconds(buffers, nBytes, 500000);
        dFastest = i == 0 || d < dFastest ? d : dFastest;
    }
    return dFastest;
}

// Times the benchmark's loop and reports the baseline and the ratio to it.
class CVersusBaseline {
public:
    CVersusBaseline(benchmark::State &state, double dBaselineNanoseconds)
        : m_state(state),
          m_dBaseline(dBaselineNanoseconds),
          m_start(std::chrono::steady_clock::now()) {}
    ~CVersusBaseline() {
        const std::chrono::duration<double, std::nano> elapsed =
            std::chrono::steady_clock::now() - m_start;
        m_state.counters["memcpy_ns"] = m_dBaseline;
        m_state.counters["x_memcpy"] = elapsed.count() / m_state.iterations() / m_dBaseline;
    }

private:
    benchmark::State &m_state;
    double m_dBaseline;
    std::chrono::steady_clock::time_point m_start;
};
