// Baselines measured in the same run as the benchmark beside them, since the
// machines are shared and noisy: the ratio says more than the absolute time.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

// Nanoseconds of one memcpy of nBytes, through a pointer the compiler cannot
// see into, so that every copy really runs.
inline double MemcpyNanoseconds(size_t nBytes) {
    std::vector<char> from(nBytes, 'x');
    std::vector<char> to(nBytes);
    void *(*volatile pMemcpy)(void *, const void *, size_t) = std::memcpy;
    const int COPIES = 2000000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < COPIES; i++) {
        pMemcpy(to.data(), from.data(), nBytes);
        benchmark::DoNotOptimize(to.data());
    }
    const std::chrono::duration<double, std::nano> elapsed =
        std::chrono::steady_clock::now() - start;
    return elapsed.count() / COPIES;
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
