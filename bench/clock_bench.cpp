// Cost of a reactor's clock reading: the system clock source's monotonic
// milliseconds, which every loop turn reads, beside a reading of the wall
// clock through the platform, measured in the same run (x_wallclock: the
// ratio of the two).
#include <benchmark/benchmark.h>

#include <chrono>

#include "event/clocksource.h"
#include "platform/osclock.h"

namespace {

typedef std::chrono::steady_clock Clock;

double WallReadingNanoseconds() {
    const int READINGS = 2000000;
    unsigned int nSeconds = 0;
    int nMilliseconds = 0;
    const auto start = Clock::now();
    for (int i = 0; i < READINGS; i++) {
        OsWallClock(&nSeconds, &nMilliseconds);
        benchmark::DoNotOptimize(nSeconds);
        benchmark::DoNotOptimize(nMilliseconds);
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / READINGS;
}

void BM_MonotonicReading(benchmark::State &state) {
    const double dWall = WallReadingNanoseconds();
    const CClockSource *pClock = CClockSource::System();
    const auto start = Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(pClock->GetMonotonicMilliseconds());
    }
    const double dReading = std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
                            static_cast<double>(state.iterations());
    state.counters["reading_ns"] = dReading;
    state.counters["wallclock_ns"] = dWall;
    state.counters["x_wallclock"] = dReading / dWall;
}
BENCHMARK(BM_MonotonicReading);

}  // namespace
