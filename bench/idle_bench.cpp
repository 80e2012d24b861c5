// One connected, logged-in API object left idle, against the floor that its
// two reactor threads cannot go below: two bare threads that each wait in
// select with a 10 ms time-out, for the same time in the same run. The front
// runs in a child process, so the CPU time of this process (getrusage) is the
// client's alone; the main thread sleeps through both windows. Reported: CPU
// per cent of one core, thread wake-ups per second (voluntary context
// switches), and the resident memory that the object adds to the process.
// Linux only: the child comes from fork.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/select.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "OvixFtdcTraderApi.h"
#include "childfront.h"
#include "frontscript.h"
#include "frontsim.h"
#include "processmemory.h"

namespace {

typedef std::chrono::steady_clock Clock;

// The library runs two threads of its own: the worker and the connect thread.
const int LIBRARY_THREADS = 2;
const std::chrono::milliseconds SETTLE(1000);

struct TUsage {
    double dCpuSeconds;
    long nWakeUps;
};

TUsage ProcessUsage() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const double dUser = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6;
    const double dSystem = usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    return {dUser + dSystem, usage.ru_nvcsw};
}

// CPU per cent and wake-ups per second of the process while the main thread
// sleeps for the window.
struct TIdleFigures {
    double dCpuPercent;
    double dWakeUpsPerSecond;
};

TIdleFigures MeasureWhileSleeping(std::chrono::seconds window) {
    const TUsage before = ProcessUsage();
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(window);
    const TUsage after = ProcessUsage();
    const double dSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    return {100.0 * (after.dCpuSeconds - before.dCpuSeconds) / dSeconds,
            static_cast<double>(after.nWakeUps - before.nWakeUps) / dSeconds};
}

// The floor: LIBRARY_THREADS threads that do nothing but wait 10 ms in select.
TIdleFigures MeasureBareWaits(std::chrono::seconds window) {
    std::atomic<bool> bStop{false};
    std::thread threads[LIBRARY_THREADS];
    for (std::thread &thread : threads) {
        thread = std::thread([&bStop] {
            while (!bStop.load(std::memory_order_relaxed)) {
                timeval timeout = {0, 10000};
                select(0, nullptr, nullptr, nullptr, &timeout);
            }
        });
    }
    std::this_thread::sleep_for(SETTLE);
    const TIdleFigures figures = MeasureWhileSleeping(window);
    bStop = true;
    for (std::thread &thread : threads) {
        thread.join();
    }
    return figures;
}

class CIdleSpi : public COvixFtdcTraderCallback {
public:
    void OnConnectionUp() override { m_bUp = true; }
    void OnRspUserLogin(CFTDOvixRspUserLoginField *, CFTDOvixRspInfoField *pRspInfo, int,
                        bool) override {
        m_bLoggedIn = pRspInfo == nullptr || pRspInfo->ErrorID == 0;
    }
    std::atomic<bool> m_bUp{false};
    std::atomic<bool> m_bLoggedIn{false};
};

template <class TPredicate>
bool WaitFor(TPredicate predicate) {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while (!predicate()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool LogIn(COvixFtdcTraderApi *pApi, CIdleSpi &spi) {
    if (!WaitFor([&spi] { return spi.m_bUp.load(); })) {
        return false;
    }
    CFTDOvixReqUserLoginField login;
    std::memset(&login, 0, sizeof(login));
    std::strcpy(login.UserID, "idleuser");
    std::strcpy(login.BrokerID, "0001");
    std::strcpy(login.Password, "sample");
    return pApi->ReqUserLogin(&login, 1) == 0 && WaitFor([&spi] { return spi.m_bLoggedIn.load(); });
}

// range(0): seconds of each idle window.
void BM_IdleConnectedObject(benchmark::State &state) {
    const std::chrono::seconds window(state.range(0));
    CChildFront child;
    if (!child.Start([](const CChildFront::CChildSide &side) {
            CFrontSimulator front;
            if (!front.Start()) {
                _exit(1);
            }
            front.SetResponder(AnswerAsFront);
            if (!side.SendPorts(front.GetPort(), 0)) {
                _exit(1);
            }
            side.WaitForStop();
            front.Stop();
        })) {
        state.SkipWithError("no front");
        return;
    }
    for (auto _ : state) {
        const double dResidentBefore = ResidentMegabytes();
        CIdleSpi spi;
        COvixFtdcTraderApi *pApi = COvixFtdcTraderApi::CreateFtdcTraderApi("/tmp/ovix_bench_idle_");
        pApi->SetCallback(&spi);
        pApi->SubscribePrivate(OVIX_RESUME_LATEST);
        std::string front = "tcp://127.0.0.1:" + std::to_string(child.GetPort(0));
        pApi->AddFront(&front[0]);
        pApi->Init();
        if (!LogIn(pApi, spi)) {
            pApi->Release();
            state.SkipWithError("no login");
            return;
        }
        const double dResidentLoggedIn = ResidentMegabytes();
        std::this_thread::sleep_for(SETTLE);
        const TIdleFigures library = MeasureWhileSleeping(window);
        pApi->Release();

        const TIdleFigures bare = MeasureBareWaits(window);
        state.counters["idle_cpu_pct"] = library.dCpuPercent;
        state.counters["idle_wakeups_per_s"] = library.dWakeUpsPerSecond;
        state.counters["bare_cpu_pct"] = bare.dCpuPercent;
        state.counters["bare_wakeups_per_s"] = bare.dWakeUpsPerSecond;
        state.counters["x_bare_cpu"] = library.dCpuPercent / bare.dCpuPercent;
        state.counters["above_bare_cpu_pct"] = library.dCpuPercent - bare.dCpuPercent;
        state.counters["resident_added_mb"] = dResidentLoggedIn - dResidentBefore;
    }
}

}  // namespace

BENCHMARK(BM_IdleConnectedObject)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);
