// Baselines measured in the same run as the benchmark beside them, since the
// machines are shared and noisy: the ratio says more than the absolute time.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

// Two buffers of nBytes in one allocation, each starting a cache line, the
// second at least a cache line behind the end of the first. Copying from one
// to the other then never stores to an address that shares its low 12 bits
// with one read next (4K aliasing), which two separate heap blocks may do (it
// slowed a 140-byte memcpy from 3 to 16 ns), and the figures do not depend on
// where the heap put the buffers.
class CBufferPair {
public:
    explicit CBufferPair(size_t nBytes)
        : m_nSecondOffset((nBytes + 63) / 64 * 64 + 64), m_buffer(m_nSecondOffset + nBytes + 63) {}
    char *First() {
        const uintptr_t nAddress = reinterpret_cast<uintptr_t>(m_buffer.data());
        return m_buffer.data() + (64 - nAddress % 64) % 64;
    }
    char *Second() { return First() + m_nSecondOffset; }

private:
    size_t m_nSecondOffset;
    std::vector<char> m_buffer;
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

inline double MemcpyNanoseconds(size_t nBytes) {
    CBufferPair buffers(nBytes);
    std::memset(buffers.First(), 'x', nBytes);
    return MemcpyNanoseconds(buffers, nBytes, 2000000);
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
