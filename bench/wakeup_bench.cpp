// Wake-up latency of the reactor: from Notify on another thread to the wake-up
// handler's HandleInput on the reactor thread, beside the one-way time of a
// bare loopback TCP ping-pong measured in the same run (x_pingpong: the
// ratio of the medians). Also the CPU an idle reactor burns.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

#include "event/pipeeventhandler.h"
#include "event/selectreactor.h"
#include "loopback.h"

namespace {

typedef std::chrono::steady_clock Clock;

const int SAMPLES = 5000;

class CTimedPipe : public CPipeEventHandler {
public:
    using CPipeEventHandler::CPipeEventHandler;
    int HandleInput() override {
        m_woken.store(Clock::now().time_since_epoch().count());
        return CPipeEventHandler::HandleInput();
    }
    std::atomic<Clock::rep> m_woken{0};
};

void BM_WakeUpLatency(benchmark::State &state) {
    // The one-way time: half a round trip of one byte, paced like the wake-ups.
    std::vector<double> roundTrips =
        PingPongRoundTrips(1, 1, SAMPLES, std::chrono::microseconds(100));
    const double dPingPong = Percentile(roundTrips, 0.5) / 2;
    CSelectReactor reactor;
    CTimedPipe pipe(&reactor, 39950);
    reactor.Create();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // past the first window
    std::vector<double> samples;
    for (auto _ : state) {
        for (int i = 0; i < SAMPLES; i++) {
            // Paced well below 40 notifications per millisecond.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            const unsigned int nRead = pipe.GetBytesRead();
            const auto start = Clock::now();
            pipe.Notify();
            while (pipe.GetBytesRead() == nRead) {
            }
            const Clock::time_point woken(Clock::duration(pipe.m_woken.load()));
            samples.push_back(std::chrono::duration<double, std::micro>(woken - start).count());
        }
    }
    reactor.Stop();
    reactor.Join();
    const double dMedian = Percentile(samples, 0.5);
    state.counters["median_us"] = dMedian;
    state.counters["p99_us"] = Percentile(samples, 0.99);
    state.counters["pingpong_oneway_us"] = dPingPong;
    state.counters["x_pingpong"] = dMedian / dPingPong;
}

// CPU time of the process while a reactor with a wake-up pair idles.
void BM_IdleReactorCpu(benchmark::State &state) {
    CSelectReactor reactor;
    CPipeEventHandler pipe(&reactor, 39960);
    reactor.Create();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    double dCpuShare = 0;
    for (auto _ : state) {
        const std::clock_t cpuStart = std::clock();
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double dCpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        dCpuShare = dCpu / std::chrono::duration<double>(Clock::now() - start).count();
    }
    reactor.Stop();
    reactor.Join();
    state.counters["cpu_percent"] = dCpuShare * 100;
}

}  // namespace

BENCHMARK(BM_WakeUpLatency)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleReactorCpu)->Iterations(1)->Unit(benchmark::kMillisecond);
