// The order path with the front in another process: a client on the public
// API sends orders to a front simulator in a child process that answers each
// one at once, back to back and at one order every 2.5 ms; beside it, in the
// same run and against the same child, a bare loopback TCP ping-pong of the
// same sizes (300 bytes out, 389 back). Reported for both: the round trip,
// the outbound leg (the call until the front has the order, stamped by the
// child on the shared monotonic clock), the request call itself, and the
// client process's context switches per order.
// Linux only: the child comes from fork.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "OvixFtdcTraderApi.h"
#include "benchrecords.h"
#include "childfront.h"
#include "cpuusage.h"
#include "frontsim.h"
#include "loopback.h"
#include "orderanswer.h"

namespace {

typedef std::chrono::steady_clock Clock;

// Framing 4, compression 2, FTDC 20, frames: the order (270) and the response
// information (85).
const int REQUEST_BYTES = 26 + 4 + 270;
const int RESPONSE_BYTES = 26 + 8 + 270 + 85;
const int WARM_UP = 200;
const int MAX_ORDERS = 100000;
const std::chrono::microseconds PACE(2500);

long long Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

long ContextSwitches() {
    const TCpuUsage usage = CpuUsage(RUSAGE_SELF);
    return usage.nVoluntarySwitches + usage.nInvoluntarySwitches;
}

// When the child received request i, written by the child, read by the parent
// after the run (the pipe of the stop closes the run, so no lock is needed).
struct TArrivals {
    long long front[MAX_ORDERS];
    long long bare[MAX_ORDERS];
};

void ReceiveAll(OsSocket socket, char *pBuffer, int nLength) {
    for (int n = 0; n < nLength;) {
        const int nRead = OsRecv(socket, pBuffer + n, nLength - n);
        if (nRead <= 0) {
            return;
        }
        n += nRead;
    }
}

// The child: the front simulator and a bare echo.
void RunChild(TArrivals *pArrivals, const CChildFront::CChildSide &side) {
    CFrontSimulator front;
    front.Start();
    front.SetResponder(
        [pArrivals](CFrontSimulator &, CFtdcSession *pSession, CFtdcPackage *pRequest) {
            const unsigned int nId = pRequest->GetRequestId();
            if (pRequest->GetTID() == 0x5020 && nId < MAX_ORDERS) {
                pArrivals->front[nId] = Now();
            }
            AnswerOrderInsert(pSession, pRequest);
        });
    const TLoopbackListener listener = ListenOnLoopback();
    std::thread echo([&] {
        const OsSocket peer = OsAccept(listener.server, nullptr, nullptr);
        OsSetNoDelay(peer);
        std::vector<char> buffer(RESPONSE_BYTES);
        for (int i = 0;; i++) {
            ReceiveAll(peer, buffer.data(), REQUEST_BYTES);
            if (i < MAX_ORDERS) {
                pArrivals->bare[i] = Now();
            }
            if (OsSend(peer, buffer.data(), RESPONSE_BYTES) <= 0) {
                break;
            }
        }
        OsCloseSocket(peer);
    });
    if (!side.SendPorts(front.GetPort(), listener.nPort)) {
        _exit(1);
    }
    side.WaitForStop();
    echo.join();
    front.Stop();
}

class CBenchSpi : public COvixFtdcTraderCallback {
public:
    void OnConnectionUp() override { m_bUp = true; }
    void OnRspOrderInsert(CFTDOvixInputOrderField *, CFTDOvixRspInfoField *, int nRequestID,
                          bool) override {
        m_answeredAt.store(Now());
        m_nAnswered.store(nRequestID);
    }
    std::atomic<bool> m_bUp{false};
    std::atomic<int> m_nAnswered{0};
    std::atomic<long long> m_answeredAt{0};
};

struct TFigures {
    std::vector<double> roundTrip;
    std::vector<double> outbound;
    std::vector<double> call;
    long nSwitches = 0;
};

void Report(benchmark::State &state, const std::string &name, const TFigures &library,
            const TFigures &bare, int nCount) {
    const double dMedian = Percentile(library.roundTrip, 0.5);
    const double dP99 = Percentile(library.roundTrip, 0.99);
    const double dBareMedian = Percentile(bare.roundTrip, 0.5);
    const double dBareP99 = Percentile(bare.roundTrip, 0.99);
    state.counters[name + "_median_us"] = dMedian;
    state.counters[name + "_p99_us"] = dP99;
    state.counters[name + "_bare_median_us"] = dBareMedian;
    state.counters[name + "_bare_p99_us"] = dBareP99;
    state.counters[name + "_x_bare_median"] = dMedian / dBareMedian;
    state.counters[name + "_x_bare_p99"] = dP99 / dBareP99;
    state.counters[name + "_out_median_us"] = Percentile(library.outbound, 0.5);
    state.counters[name + "_bare_out_median_us"] = Percentile(bare.outbound, 0.5);
    state.counters[name + "_call_median_us"] = Percentile(library.call, 0.5);
    state.counters[name + "_cswitch_per_order"] = static_cast<double>(library.nSwitches) / nCount;
    state.counters[name + "_bare_cswitch_per_order"] = static_cast<double>(bare.nSwitches) / nCount;
}

double Micros(long long nNanoseconds) {
    return static_cast<double>(nNanoseconds) / 1000.0;
}

// Appends nCount round trips of orders numbered nFirst on to the figures;
// paced when bPaced, else each as soon as the answer of the previous one has
// come (the application thread spins for it).
void RunLibrary(COvixFtdcTraderApi *pApi, CBenchSpi &spi, const TArrivals *pArrivals, int nFirst,
                int nCount, bool bPaced, TFigures *pFigures) {
    CFTDOvixInputOrderField order = MakeOrder();
    const long nSwitchesBefore = ContextSwitches();
    for (int i = nFirst; i < nFirst + nCount; i++) {
        const long long nStart = Now();
        if (pApi->ReqOrderInsert(&order, i) != 0) {
            break;
        }
        const long long nCalled = Now();
        while (spi.m_nAnswered.load() != i) {
        }
        pFigures->roundTrip.push_back(Micros(spi.m_answeredAt.load() - nStart));
        pFigures->outbound.push_back(Micros(pArrivals->front[i] - nStart));
        pFigures->call.push_back(Micros(nCalled - nStart));
        if (bPaced) {
            std::this_thread::sleep_until(Clock::time_point(std::chrono::nanoseconds(nStart)) +
                                          PACE);
        }
    }
    pFigures->nSwitches += ContextSwitches() - nSwitchesBefore;
}

void RunBare(OsSocket client, const TArrivals *pArrivals, int nFirst, int nCount, bool bPaced,
             TFigures *pFigures) {
    std::vector<char> buffer(RESPONSE_BYTES);
    const long nSwitchesBefore = ContextSwitches();
    for (int i = nFirst; i < nFirst + nCount; i++) {
        const long long nStart = Now();
        OsSend(client, buffer.data(), REQUEST_BYTES);
        ReceiveAll(client, buffer.data(), RESPONSE_BYTES);
        pFigures->roundTrip.push_back(Micros(Now() - nStart));
        pFigures->outbound.push_back(Micros(pArrivals->bare[i] - nStart));
        if (bPaced) {
            std::this_thread::sleep_until(Clock::time_point(std::chrono::nanoseconds(nStart)) +
                                          PACE);
        }
    }
    pFigures->nSwitches += ContextSwitches() - nSwitchesBefore;
}

// The library and the bare client take turns in runs of RUN orders, so that
// both see the same load on the machine. Back to back a run stays below the
// limit of 500 orders per second and the next one waits for a new second.
void Compare(benchmark::State &state, const std::string &name, COvixFtdcTraderApi *pApi,
             CBenchSpi &spi, OsSocket client, const TArrivals *pArrivals, int *pNextId,
             int *pNextBare, int nCount, bool bPaced) {
    const int RUN = 400;
    if (nCount == 0) {
        return;
    }
    TFigures library;
    TFigures bare;
    for (int nDone = 0; nDone < nCount; nDone += RUN) {
        const int nRun = std::min(RUN, nCount - nDone);
        RunLibrary(pApi, spi, pArrivals, *pNextId, nRun, bPaced, &library);
        *pNextId += nRun;
        RunBare(client, pArrivals, *pNextBare, nRun, bPaced, &bare);
        *pNextBare += nRun;
        if (!bPaced) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1050));
        }
    }
    Report(state, name, library, bare, nCount);
}

void BM_OrderPathFrontInOtherProcess(benchmark::State &state) {
    const int nBackToBack = static_cast<int>(state.range(0));
    const int nPaced = static_cast<int>(state.range(1));
    void *pShared =
        mmap(nullptr, sizeof(TArrivals), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (pShared == MAP_FAILED) {
        state.SkipWithError("no shared memory");
        return;
    }
    TArrivals *pArrivals = static_cast<TArrivals *>(pShared);
    CChildFront child;
    if (!child.Start(
            [pArrivals](const CChildFront::CChildSide &side) { RunChild(pArrivals, side); })) {
        state.SkipWithError("no front");
        return;
    }

    CBenchSpi spi;
    COvixFtdcTraderApi *pApi = COvixFtdcTraderApi::CreateFtdcTraderApi("/tmp/ovix_bench_path_");
    pApi->SetCallback(&spi);
    std::string front = "tcp://127.0.0.1:" + std::to_string(child.GetPort(0));
    pApi->AddFront(&front[0]);
    pApi->Init();
    while (!spi.m_bUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const OsSocket client = ConnectToLoopback(child.GetPort(1));
    OsSetNoDelay(client);
    for (auto _ : state) {
        int nNextId = 1;
        int nNextBare = 0;
        TFigures warmUp;
        RunLibrary(pApi, spi, pArrivals, nNextId, WARM_UP, false, &warmUp);
        RunBare(client, pArrivals, nNextBare, WARM_UP, false, &warmUp);
        nNextId += WARM_UP;
        nNextBare += WARM_UP;
        std::this_thread::sleep_for(std::chrono::milliseconds(1050));
        Compare(state, "b2b", pApi, spi, client, pArrivals, &nNextId, &nNextBare, nBackToBack,
                false);
        Compare(state, "paced", pApi, spi, client, pArrivals, &nNextId, &nNextBare, nPaced, true);
    }
    pApi->Release();
    OsCloseSocket(client);
    munmap(pShared, sizeof(TArrivals));
}

}  // namespace

// Back-to-back orders, paced orders; then paced orders alone, for the counts
// of a tracer (perf trace -s) per thread.
BENCHMARK(BM_OrderPathFrontInOtherProcess)
    ->Args({4000, 4000})
    ->Args({0, 2000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
