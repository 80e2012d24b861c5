// The topic replay with the front in another process: a child writes
// 1,000,000 order returns (409 bytes each on the wire) to every connection,
// as fast as it is read. The client on the public API takes them into
// OnRtnOrder with the topics' count files kept, once on the private topic
// alone and once as 250,000 on each of four topics (private, public, user,
// quote request) in turn, one package each, from a second child; beside them,
// in the same run and from the first child, a bare read loop takes the same
// bytes with reads of the size the library reads the socket with, and again
// with reads of the sessions' receive buffer. They take turns, five rounds
// each; reported: the medians, the ratio of the library's to each bare one
// and of four topics to one, and the process's CPU time per package of each,
// with the library's worker thread (which runs the callbacks) split into its
// user and system time. Each rate runs from the first byte (or callback) to
// the last.
// Linux only: the children come from fork.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "OvixFtdcTraderApi.h"
#include "childfront.h"
#include "cpuusage.h"
#include "ftdcprotocol/framedsession.h"
#include "orderfronts.h"
#include "tcpnetwork/tcpchannel.h"

namespace {

typedef std::chrono::steady_clock Clock;

const int RETURNS = 1000000;
const int PACKAGE_BYTES = 4 + 2 + 20 + 4 + 379;
const int ROUNDS = 5;

const std::vector<uint16_t> PRIVATE_TOPIC = {2};
const std::vector<uint16_t> FOUR_TOPICS = {2, 3, 5, 6};

// A child: two listeners, each writing the replay on the series to every
// connection it accepts.
void RunChild(const CChildFront::CChildSide &side, const std::vector<uint16_t> &series) {
    const TLoopbackListener listeners[2] = {ListenOnLoopback(), ListenOnLoopback()};
    for (const TLoopbackListener &listener : listeners) {
        std::thread([listener, series] {
            for (;;) {
                WriteOrderReturnsOnSeries(listener.server, RETURNS, series);
            }
        }).detach();
    }
    // The writers may still wait for a client when the run ends: the child's
    // end ends them.
    if (side.SendPorts(listeners[0].nPort, listeners[1].nPort)) {
        side.WaitForStop();
    }
}

// A replay's packages per second, and the process's CPU time per package
// (user and system, all threads) over the same span; for the library, also
// its worker thread's user and system time per package.
struct TRate {
    double dPerSecond;
    double dCpuNanoseconds;
    double dWorkerUserNanoseconds;
    double dWorkerSystemNanoseconds;
};

double CpuNanosecondsPerPackage(std::clock_t first, std::clock_t last) {
    return static_cast<double>(last - first) / CLOCKS_PER_SEC * 1e9 / RETURNS;
}

// A bare loop reading the replay nReadSize bytes at a time.
TRate BareReadLoopRate(unsigned short nPort, int nReadSize) {
    const OsSocket client = ConnectToLoopback(nPort);
    std::vector<char> buffer(static_cast<size_t>(nReadSize));
    const long long nTotal = static_cast<long long>(RETURNS) * PACKAGE_BYTES;
    long long nRead = 0;
    Clock::time_point start;
    std::clock_t cpuStart = 0;
    while (nRead < nTotal) {
        const int n = OsRecv(client, buffer.data(), nReadSize);
        if (n <= 0) {
            break;
        }
        if (nRead == 0) {
            start = Clock::now();
            cpuStart = std::clock();
        }
        nRead += n;
    }
    const double dSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    const std::clock_t cpuEnd = std::clock();
    OsCloseSocket(client);
    return {RETURNS / dSeconds, CpuNanosecondsPerPackage(cpuStart, cpuEnd), 0, 0};
}

class CReplaySpi : public COvixFtdcTraderCallback {
public:
    // The clocks are read for the first and the last return only, so that the
    // callback costs what an application's cheapest one would.
    void OnRtnOrder(CFTDOvixOrderField *) override {
        const int nCount = m_nOrders.load(std::memory_order_relaxed) + 1;
        if (nCount == 1 || nCount == RETURNS) {
            (nCount == 1 ? m_firstAt : m_lastAt).store(Clock::now().time_since_epoch().count());
            (nCount == 1 ? m_firstCpu : m_lastCpu).store(std::clock());
            // Read by the bench's thread only after the last store below.
            m_workerUsage[nCount == 1 ? 0 : 1] = CpuUsage(RUSAGE_THREAD);
        }
        m_nOrders.store(nCount, std::memory_order_release);
    }
    std::atomic<int> m_nOrders{0};
    std::atomic<Clock::rep> m_firstAt{0};
    std::atomic<Clock::rep> m_lastAt{0};
    std::atomic<std::clock_t> m_firstCpu{0};
    std::atomic<std::clock_t> m_lastCpu{0};
    TCpuUsage m_workerUsage[2] = {};  // at the first and the last callback
};

// A client on the public API replaying the private topic, or all four
// topics, from the start into its callbacks, the count files kept in /tmp.
TRate LibraryReplayRate(unsigned short nPort, bool bFourTopics) {
    const std::string path = "/tmp/ovix_bench_replay_";
    for (const char *pszFile : {"Private", "Public", "User", "ForQuote", "TraderApiresume"}) {
        std::remove((path + pszFile + ".con").c_str());
    }
    CReplaySpi spi;
    COvixFtdcTraderApi *pApi = COvixFtdcTraderApi::CreateFtdcTraderApi(path.c_str());
    pApi->SetCallback(&spi);
    std::string front = "tcp://127.0.0.1:" + std::to_string(nPort);
    pApi->AddFront(&front[0]);
    pApi->SubscribePrivate(0);
    if (bFourTopics) {
        pApi->SubscribePublic(0);
        pApi->SubscribeUser(0);
        pApi->SubscribeForQuote(0);
    }
    pApi->Init();
    while (spi.m_nOrders.load() < RETURNS) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const Clock::duration elapsed(spi.m_lastAt.load() - spi.m_firstAt.load());
    pApi->Release();
    const TCpuUsage &first = spi.m_workerUsage[0];
    const TCpuUsage &last = spi.m_workerUsage[1];
    return {(RETURNS - 1) / std::chrono::duration<double>(elapsed).count(),
            CpuNanosecondsPerPackage(spi.m_firstCpu.load(), spi.m_lastCpu.load()),
            (last.dUserSeconds - first.dUserSeconds) * 1e9 / RETURNS,
            (last.dSystemSeconds - first.dSystemSeconds) * 1e9 / RETURNS};
}

// The median of the rounds' rates or CPU times.
double Median(const std::vector<TRate> &rates, double TRate::*pFigure) {
    std::vector<double> values;
    for (const TRate &rate : rates) {
        values.push_back(rate.*pFigure);
    }
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

void BM_PrivateTopicReplayFrontInOtherProcess(benchmark::State &state) {
    CChildFront child;
    CChildFront fourTopicsChild;
    if (!child.Start([](const CChildFront::CChildSide &side) { RunChild(side, PRIVATE_TOPIC); }) ||
        !fourTopicsChild.Start(
            [](const CChildFront::CChildSide &side) { RunChild(side, FOUR_TOPICS); })) {
        state.SkipWithError("no front");
        return;
    }
    // The library reads the socket READ_AHEAD_SIZE bytes at a time and hands
    // the sessions pieces of their buffer's size; the bare loop reads with
    // each size.
    std::vector<TRate> library;
    std::vector<TRate> fourTopics;
    std::vector<TRate> bare;
    std::vector<TRate> bareSessionReads;
    for (auto _ : state) {
        for (int i = 0; i < ROUNDS; i++) {
            bare.push_back(BareReadLoopRate(child.GetPort(1), CTcpChannel::READ_AHEAD_SIZE));
            library.push_back(LibraryReplayRate(child.GetPort(0), false));
            fourTopics.push_back(LibraryReplayRate(fourTopicsChild.GetPort(0), true));
            bareSessionReads.push_back(
                BareReadLoopRate(child.GetPort(1), CFramedSession::RECV_BUFFER_SIZE));
        }
    }
    for (int i = 0; i < ROUNDS; i++) {
        const std::string round = "round" + std::to_string(i + 1);
        state.counters[round + "_x_bare"] = library[i].dPerSecond / bare[i].dPerSecond;
        state.counters[round + "_worker_sys_ns"] = library[i].dWorkerSystemNanoseconds;
        state.counters[round + "_four_topics_x_one"] =
            fourTopics[i].dPerSecond / library[i].dPerSecond;
    }
    const double dLibrary = Median(library, &TRate::dPerSecond);
    state.counters["callbacks_per_s"] = dLibrary;
    state.counters["cpu_ns_per_callback"] = Median(library, &TRate::dCpuNanoseconds);
    state.counters["worker_user_ns_per_callback"] = Median(library, &TRate::dWorkerUserNanoseconds);
    state.counters["worker_sys_ns_per_callback"] =
        Median(library, &TRate::dWorkerSystemNanoseconds);
    state.counters["bare_pkgs_per_s"] = Median(bare, &TRate::dPerSecond);
    state.counters["bare_cpu_ns_per_pkg"] = Median(bare, &TRate::dCpuNanoseconds);
    state.counters["bare_read_size"] = CTcpChannel::READ_AHEAD_SIZE;
    state.counters["x_bare"] = dLibrary / Median(bare, &TRate::dPerSecond);
    state.counters["bare_session_reads_pkgs_per_s"] = Median(bareSessionReads, &TRate::dPerSecond);
    state.counters["bare_session_reads_cpu_ns_per_pkg"] =
        Median(bareSessionReads, &TRate::dCpuNanoseconds);
    state.counters["session_read_size"] = CFramedSession::RECV_BUFFER_SIZE;
    state.counters["x_bare_session_reads"] =
        dLibrary / Median(bareSessionReads, &TRate::dPerSecond);
    const double dFourTopics = Median(fourTopics, &TRate::dPerSecond);
    state.counters["four_topics_callbacks_per_s"] = dFourTopics;
    state.counters["four_topics_cpu_ns_per_callback"] = Median(fourTopics, &TRate::dCpuNanoseconds);
    state.counters["four_topics_worker_user_ns_per_callback"] =
        Median(fourTopics, &TRate::dWorkerUserNanoseconds);
    state.counters["four_topics_worker_sys_ns_per_callback"] =
        Median(fourTopics, &TRate::dWorkerSystemNanoseconds);
    state.counters["four_topics_x_one_topic"] = dFourTopics / dLibrary;
}

}  // namespace

BENCHMARK(BM_PrivateTopicReplayFrontInOtherProcess)->Iterations(1)->Unit(benchmark::kMillisecond);
