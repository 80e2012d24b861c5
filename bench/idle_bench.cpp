// One connected, logged-in API object left idle, against the floor that its
// two reactor threads cannot go below: two bare threads that each wait in
// select with a 10 ms time-out, running beside it in the same window. The
// front runs in a child process, so the CPU time of this process (getrusage)
// is the client's alone; the main thread sleeps through the window. Reported
// for both: CPU per cent of one core and thread wake-ups per second
// (voluntary context switches); and the resident memory that the object adds
// to the process.
// Linux only: the child comes from fork.
#include <benchmark/benchmark.h>
#include <sys/select.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "OvixFtdcTraderApi.h"
#include "childfront.h"
#include "cpuusage.h"
#include "frontscript.h"
#include "frontsim.h"
#include "processmemory.h"

namespace {

typedef std::chrono::steady_clock Clock;

// The library runs two threads of its own: the worker and the connect thread.
const int LIBRARY_THREADS = 2;
const std::chrono::milliseconds SETTLE(1000);

struct TUsage {
    double dCpuSeconds;  // user and kernel
    long nWakeUps;       // voluntary context switches: each wait that ended is one
};

// RUSAGE_SELF: the whole process; RUSAGE_THREAD: the calling thread.
TUsage Usage(int nWho) {
    const TCpuUsage usage = CpuUsage(nWho);
    return {usage.dUserSeconds + usage.dSystemSeconds, usage.nVoluntarySwitches};
}

TUsage operator-(const TUsage &a, const TUsage &b) {
    return {a.dCpuSeconds - b.dCpuSeconds, a.nWakeUps - b.nWakeUps};
}

TUsage operator+(const TUsage &a, const TUsage &b) {
    return {a.dCpuSeconds + b.dCpuSeconds, a.nWakeUps + b.nWakeUps};
}

struct TIdleFigures {
    double dCpuPercent;  // of one core
    double dWakeUpsPerSecond;
};

TIdleFigures Figures(const TUsage &usage, double dSeconds) {
    return {100.0 * usage.dCpuSeconds / dSeconds, static_cast<double>(usage.nWakeUps) / dSeconds};
}

// For the window, the idle object runs beside LIBRARY_THREADS bare threads
// that only wait 10 ms in select each turn, so that both see the same load on
// the machine. Each bare thread takes its own usage when it ends; the
// process's usage less theirs is the library's (the main thread only sleeps).
void MeasureBesideBareWaits(std::chrono::seconds window, TIdleFigures *pLibrary,
                            TIdleFigures *pBare) {
    std::atomic<bool> bStop{false};
    TUsage bareUsage[LIBRARY_THREADS];
    std::thread threads[LIBRARY_THREADS];
    const TUsage before = Usage(RUSAGE_SELF);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < LIBRARY_THREADS; i++) {
        threads[i] = std::thread([&bStop, &bareUsage, i] {
            while (!bStop.load(std::memory_order_relaxed)) {
                timeval timeout = {0, 10000};
                select(0, nullptr, nullptr, nullptr, &timeout);
            }
            bareUsage[i] = Usage(RUSAGE_THREAD);
        });
    }
    std::this_thread::sleep_for(window);
    bStop = true;
    TUsage bare = {0, 0};
    for (int i = 0; i < LIBRARY_THREADS; i++) {
        threads[i].join();
        bare = bare + bareUsage[i];
    }
    const TUsage process = Usage(RUSAGE_SELF) - before;
    const double dSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    *pLibrary = Figures(process - bare, dSeconds);
    *pBare = Figures(bare, dSeconds);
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
        TIdleFigures library;
        TIdleFigures bare;
        MeasureBesideBareWaits(window, &library, &bare);
        pApi->Release();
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
