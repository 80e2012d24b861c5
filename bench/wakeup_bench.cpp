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
#include "platform/ossocket.h"

namespace {

typedef std::chrono::steady_clock Clock;

const int SAMPLES = 5000;

double Median(std::vector<double> samples) {
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

double Percentile99(std::vector<double> samples) {
    const size_t n = samples.size() * 99 / 100;
    std::nth_element(samples.begin(), samples.begin() + n, samples.end());
    return samples[n];
}

// One-way times (half a round trip) of a byte bounced over loopback TCP.
std::vector<double> PingPongOneWay() {
    unsigned int nLoopback = 0;
    OsParseIpv4("127.0.0.1", &nLoopback);
    const OsSocket server = OsCreateTcpSocket();
    OsBind(server, nLoopback, 0);
    OsListen(server, 1);
    unsigned short nPort = 0;
    OsGetSockName(server, nullptr, &nPort);
    const OsSocket client = OsCreateTcpSocket();
    OsConnect(client, nLoopback, nPort);
    const OsSocket peer = OsAccept(server, nullptr, nullptr);
    OsSetNoDelay(client);
    OsSetNoDelay(peer);
    std::thread echo([&] {
        char chByte;
        for (int i = 0; i < SAMPLES; i++) {
            OsRecv(peer, &chByte, 1);
            OsSend(peer, &chByte, 1);
        }
    });
    std::vector<double> samples;
    char chByte = 'x';
    for (int i = 0; i < SAMPLES; i++) {
        const auto start = Clock::now();
        OsSend(client, &chByte, 1);
        OsRecv(client, &chByte, 1);
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() /
                          2);
    }
    echo.join();
    OsCloseSocket(client);
    OsCloseSocket(peer);
    OsCloseSocket(server);
    return samples;
}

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
    const double dPingPong = Median(PingPongOneWay());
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
    const double dMedian = Median(samples);
    state.counters["median_us"] = dMedian;
    state.counters["p99_us"] = Percentile99(samples);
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
