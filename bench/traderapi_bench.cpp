// The trader API through its public interface against a front on loopback:
//  - the order round trip (ReqOrderInsert to OnRspOrderInsert), paced at 400
//    per second, beside a bare loopback TCP ping-pong of the same sizes
//    measured in the same run (x_pingpong: the ratio of the medians and of
//    the 99th percentiles);
//  - a replay of 1,000,000 private-topic order returns, count file included;
//  - the resident memory of one connected API object, and after the replay
//    and 100,000 requests; the CPU share of an idle connected object.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OvixFtdcTraderApi.h"
#include "benchrecords.h"
#include "frontsim.h"
#include "orderfronts.h"
#include "processmemory.h"

namespace {

typedef std::chrono::steady_clock Clock;

class CBenchSpi : public COvixFtdcTraderCallback {
public:
    void OnConnectionUp() override { m_bUp = true; }
    void OnRspOrderInsert(CFTDOvixInputOrderField *, CFTDOvixRspInfoField *, int nRequestID,
                          bool) override {
        m_answeredAt.store(Clock::now().time_since_epoch().count());
        m_nAnswered.store(nRequestID);
    }
    // When the last OnRspOrderInsert began.
    Clock::time_point AnsweredAt() const {
        return Clock::time_point(Clock::duration(m_answeredAt.load()));
    }
    void OnRtnOrder(CFTDOvixOrderField *) override { m_nOrders.store(m_nOrders + 1); }
    std::atomic<bool> m_bUp{false};
    std::atomic<int> m_nAnswered{0};
    std::atomic<Clock::rep> m_answeredAt{0};
    std::atomic<int> m_nOrders{0};
};

std::string FlowPath(const char *pszName) {
    const std::string path = std::string("/tmp/ovix_bench_") + pszName + "_";
    std::remove((path + "Private.con").c_str());
    std::remove((path + "TraderApiresume.con").c_str());
    return path;
}

COvixFtdcTraderApi *ConnectApi(CBenchSpi &spi, int nPort, const char *pszName) {
    COvixFtdcTraderApi *pApi = COvixFtdcTraderApi::CreateFtdcTraderApi(FlowPath(pszName).c_str());
    pApi->SetCallback(&spi);
    std::string front = "tcp://127.0.0.1:" + std::to_string(nPort);
    pApi->AddFront(&front[0]);
    pApi->SubscribePrivate(0);
    pApi->Init();
    while (!spi.m_bUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pApi;
}

void BM_OrderRoundTrip(benchmark::State &state) {
    const int nOrders = static_cast<int>(state.range(0));
    CFrontSimulator front;
    front.Start();
    AnswerOrdersAtOnce(front);
    CBenchSpi spi;
    COvixFtdcTraderApi *pApi = ConnectApi(spi, front.GetPort(), "roundtrip");
    CFTDOvixInputOrderField order = MakeOrder();
    std::vector<double> samples;
    for (auto _ : state) {
        // The application thread sends and sleeps, as a strategy between two
        // orders would; the callback takes the time of the answer. An answer
        // later than the next order's slot delays that order.
        auto next = Clock::now();
        for (int i = 1; i <= nOrders; i++) {
            std::this_thread::sleep_until(next);
            const auto start = Clock::now();
            if (pApi->ReqOrderInsert(&order, i) != 0) {
                state.SkipWithError("order refused");
                break;
            }
            next = start + std::chrono::microseconds(2500);
            std::this_thread::sleep_until(next);
            while (spi.m_nAnswered.load() != i) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            samples.push_back(
                std::chrono::duration<double, std::micro>(spi.AnsweredAt() - start).count());
        }
    }
    pApi->Release();
    front.Stop();
    // Framing 4, compression 2, FTDC 20, frames: the order (270) and the
    // response information (85).
    const std::vector<double> bare =
        PingPongRoundTrips(26 + 4 + 270, 26 + 8 + 270 + 85, 2000, std::chrono::microseconds(2500));
    state.counters["median_us"] = Percentile(samples, 0.5);
    state.counters["p99_us"] = Percentile(samples, 0.99);
    state.counters["pingpong_median_us"] = Percentile(bare, 0.5);
    state.counters["pingpong_p99_us"] = Percentile(bare, 0.99);
    state.counters["x_pingpong_median"] = Percentile(samples, 0.5) / Percentile(bare, 0.5);
    state.counters["x_pingpong_p99"] = Percentile(samples, 0.99) / Percentile(bare, 0.99);
}

void BM_PrivateTopicReplayAndMemory(benchmark::State &state) {
    const int nReturns = static_cast<int>(state.range(0));
    const double dBefore = ResidentMegabytes();
    const TLoopbackListener listener = ListenOnLoopback();
    std::thread writer(WriteOrderReturns, listener.server, nReturns);
    CBenchSpi spi;
    double dRate = 0;
    double dConnected = 0;
    double dAfterReplay = 0;
    double dAfterRequests = 0;
    for (auto _ : state) {
        COvixFtdcTraderApi *pApi = ConnectApi(spi, listener.nPort, "replay");
        const auto start = Clock::now();
        while (spi.m_nOrders < nReturns) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        dRate = nReturns / std::chrono::duration<double>(Clock::now() - start).count();
        dConnected = ResidentMegabytes();  // connected and idle, after the replay
        dAfterReplay = dConnected;
        CFTDOvixInputOrderField order = MakeOrder();
        for (int i = 0; i < 100000; i++) {
            pApi->ReqOrderInsert(&order, i);  // most are refused by the rate limits
        }
        dAfterRequests = ResidentMegabytes();
        pApi->Release();
    }
    writer.join();
    OsCloseSocket(listener.server);
    state.counters["callbacks_per_s"] = dRate;
    state.counters["rss_before_mb"] = dBefore;
    state.counters["rss_connected_after_replay_mb"] = dAfterReplay - dBefore;
    state.counters["rss_after_100k_requests_mb"] = dAfterRequests - dBefore;
    (void)dConnected;
}

// The CPU time the process spends over 2 s, as a share of the time.
double ProcessCpuShareOverTwoSeconds() {
    const std::clock_t cpuStart = std::clock();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    return static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC /
           std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_IdleApiMemory(benchmark::State &state) {
    CFrontSimulator front;
    front.Start();
    // The front's own share, the baseline of the connected process's.
    const double dFrontCpuShare = ProcessCpuShareOverTwoSeconds();
    const double dBefore = ResidentMegabytes();
    double dConnected = 0;
    double dCpuShare = 0;
    for (auto _ : state) {
        CBenchSpi spi;
        COvixFtdcTraderApi *pApi = ConnectApi(spi, front.GetPort(), "idle");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        dConnected = ResidentMegabytes();
        dCpuShare = ProcessCpuShareOverTwoSeconds();
        pApi->Release();
    }
    front.Stop();
    state.counters["rss_connected_idle_mb"] = dConnected - dBefore;
    state.counters["cpu_front_alone_percent"] = dFrontCpuShare * 100;
    state.counters["cpu_connected_idle_percent"] = dCpuShare * 100;
}

}  // namespace

BENCHMARK(BM_IdleApiMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrivateTopicReplayAndMemory)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderRoundTrip)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
