// The order path with the front in another process, like for like: three
// clients send the same orders (300 bytes on the wire, the answer 389) to the
// same front simulator in a child process, which answers each one at once:
// - library: an application thread calls ReqOrderInsert and waits for the
//   OnRspOrderInsert that the worker thread calls;
// - bare: one thread encodes the same package, sends it and reads the answer;
// - floor: the library's design without the library: the application thread
//   hands each encoded package through a loopback TCP socket pair to a
//   second thread, which sends it; the application thread reads the answer.
// Each client waits for its answer in two ways, in separate cases: blocking
// (the library's application thread on a condition variable, the others in
// recv) and spinning (the library's on an atomic, the others busy-polling a
// non-blocking socket; the floor's second thread always blocks, as the
// worker waits for its sockets). Each is paced back to back, one order every
// 100 µs and one every 2.5 ms; the clients take turns in runs of 400 orders
// so that they see the same load on the machine.
// Reported per client: the round trip (p50, p99, p99.9) from the call until
// the application thread has the answer, the outbound leg (until the front
// had the order, stamped by the child on the shared monotonic clock), the
// way back (from the child's answer to the application thread; for the
// library also until its callback began on the worker), the library's
// request call, the involuntary context switches per order of the
// application thread and of the second thread (the library's worker, the
// floor's sender), and the CPU time of this process per order; then the
// ratios to the bare client and to the floor.
// A second case times logins against the same kind of front: the library's
// (Init, OnConnectionUp, ReqUserLogin, OnRspUserLogin) beside a raw client
// that connects, sends the same login package and reads the answer.
// Linux only: the child comes from fork.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OvixFtdcTraderApi.h"
#include "benchrecords.h"
#include "childfront.h"
#include "cpuusage.h"
#include "ftdcprotocol/ftdcpackage.h"
#include "ftdcprotocol/ftdfields.h"
#include "orderfronts.h"
#include "utility/bigendian.h"

namespace {

typedef std::chrono::steady_clock Clock;

const int REQUEST_BYTES = 4 + 2 + 20 + 4 + 270;  // framing, compression, FTDC, the order frame
const int RUN = 400;
const int WARM_UP = 200;
const unsigned int MAX_ORDERS = 200000;

long long Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

double Micros(long long nNanoseconds) {
    return static_cast<double>(nNanoseconds) / 1000.0;
}

// When the child received order i and when it had handed its answer to its
// socket, written by the child, read by the parent for orders whose answer it
// has (the answer comes after the stamps).
struct TArrivals {
    std::atomic<long long> at[MAX_ORDERS];
    std::atomic<long long> answeredAt[MAX_ORDERS];
};

enum TWait { BLOCKING, SPINNING };

// The child: the front simulator, stamping each order's arrival.
void RunChild(TArrivals *pArrivals, const CChildFront::CChildSide &side) {
    CFrontSimulator front;
    front.Start();
    front.SetResponder(
        [pArrivals](CFrontSimulator &, CFtdcSession *pSession, CFtdcPackage *pRequest) {
            const unsigned int nId = pRequest->GetRequestId();
            const bool bStamped =
                pArrivals != nullptr && pRequest->GetTID() == 0x5020 && nId < MAX_ORDERS;
            if (bStamped) {
                pArrivals->at[nId].store(Now(), std::memory_order_relaxed);
            }
            if (!AnswerOrderInsert(pSession, pRequest)) {
                AnswerUserLogin(pSession, pRequest);
            }
            if (bStamped) {
                pArrivals->answeredAt[nId].store(Now(), std::memory_order_relaxed);
            }
        });
    if (!side.SendPorts(front.GetPort(), 0)) {
        _exit(1);
    }
    side.WaitForStop();
    front.Stop();
}

// A client: sends order nId and returns once the application thread has its
// answer; false when the client failed.
class CClient {
public:
    virtual ~CClient() = default;
    virtual bool RoundTrip(unsigned int nId) = 0;
    // The thread besides the application's that carries the order, 0 for none.
    virtual int SecondThreadId() const { return 0; }
    // Microseconds of the request call itself, when the client has one.
    virtual double LastCallMicros() const { return 0; }
    // When the last answer reached the callback on the second thread, 0 for
    // a client without one.
    virtual long long LastCallbackAt() const { return 0; }
};

class CLibraryClient : public CClient, public COvixFtdcTraderCallback {
public:
    CLibraryClient(unsigned short nPort, TWait wait) : m_wait(wait), m_order(MakeOrder()) {
        m_pApi = COvixFtdcTraderApi::CreateFtdcTraderApi("/tmp/ovix_bench_path_");
        m_pApi->SetCallback(this);
        std::string front = "tcp://127.0.0.1:" + std::to_string(nPort);
        m_pApi->AddFront(&front[0]);
        m_pApi->Init();
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait(guard, [this] { return m_nWorker != 0; });
    }
    ~CLibraryClient() override { m_pApi->Release(); }

    void OnConnectionUp() override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_nWorker = CurrentThreadId();
        m_changed.notify_one();
    }
    void OnRspOrderInsert(CFTDOvixInputOrderField *, CFTDOvixRspInfoField *, int nRequestID,
                          bool) override {
        m_nCallbackAt = Now();
        if (m_wait == SPINNING) {
            m_nAnswered.store(nRequestID, std::memory_order_release);
            return;
        }
        std::lock_guard<std::mutex> guard(m_lock);
        m_nAnswered.store(nRequestID, std::memory_order_relaxed);
        m_changed.notify_one();
    }

    bool RoundTrip(unsigned int nId) override {
        const long long nStart = Now();
        if (m_pApi->ReqOrderInsert(&m_order, static_cast<int>(nId)) != 0) {
            return false;
        }
        m_dCallMicros = Micros(Now() - nStart);
        const int nWanted = static_cast<int>(nId);
        if (m_wait == SPINNING) {
            while (m_nAnswered.load(std::memory_order_acquire) != nWanted) {
            }
            return true;
        }
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait(guard,
                       [&] { return m_nAnswered.load(std::memory_order_relaxed) == nWanted; });
        return true;
    }
    int SecondThreadId() const override { return m_nWorker; }
    double LastCallMicros() const override { return m_dCallMicros; }
    long long LastCallbackAt() const override { return m_nCallbackAt; }

private:
    const TWait m_wait;
    CFTDOvixInputOrderField m_order;
    COvixFtdcTraderApi *m_pApi;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_nWorker = 0;  // under the lock
    std::atomic<int> m_nAnswered{0};
    double m_dCallMicros = 0;
    long long m_nCallbackAt = 0;  // written before the answer is published
};

// Encodes a package as the library puts it on the wire: framing and
// compression headers, the FTDC header (orders on series 1, numbered), the
// record's frame.
class CPackageEncoder {
public:
    CPackageEncoder() { m_package.Allocate(4000, 100); }
    template <class TField>
    const char *Encode(unsigned int nTid, unsigned int nId, const TField *pRecord, int *pLength) {
        m_package.PreparePackage(nTid, 'L', 1);
        if (nTid == 0x5020) {
            m_package.SetSequenceSeries(1);
            m_package.SetSequenceNumber(++m_nSequence);
        }
        m_package.SetRequestId(nId);
        m_package.AddField(DescriptorOf<TField>(), pRecord);
        m_package.MakePackage();
        char *p = m_package.Push(6);
        p[0] = 2;  // framing: for the compression layer
        p[1] = 0;
        StoreBigEndian(p + 2, static_cast<uint16_t>(m_package.Length() - 4));
        p[4] = 1;  // compression: for the FTDC layer, plain
        p[5] = 0;
        *pLength = m_package.Length();
        return m_package.Data();
    }

private:
    CFtdcPackage m_package;
    unsigned int m_nSequence = 0;
};

class COrderEncoder {
public:
    const char *Encode(unsigned int nId, int *pLength) {
        return m_encoder.Encode(0x5020, nId, &m_order, pLength);
    }

private:
    CFTDOvixInputOrderField m_order = MakeOrder();
    CPackageEncoder m_encoder;
};

// Reads from the front's socket, as much as it holds at a time, until a whole
// package for the layers above the framing has come (heartbeats are skipped).
// Spinning, the socket is non-blocking and a read that finds nothing is
// repeated at once.
class CAnswerReader {
public:
    CAnswerReader(OsSocket socket, TWait wait) : m_socket(socket), m_wait(wait), m_buffer(65536) {
        if (wait == SPINNING) {
            OsSetNonBlocking(socket);
        }
    }
    bool ReadAnswer() {
        for (;;) {
            while (m_nHeld - m_nStart >= 4) {
                const unsigned char *p =
                    reinterpret_cast<const unsigned char *>(m_buffer.data() + m_nStart);
                const int nLength = 4 + p[1] + LoadBigEndian16(p + 2);
                if (m_nHeld - m_nStart < nLength) {
                    break;
                }
                m_nStart += nLength;
                if (p[0] != 0) {
                    return true;
                }
            }
            std::copy(m_buffer.begin() + m_nStart, m_buffer.begin() + m_nHeld, m_buffer.begin());
            m_nHeld -= m_nStart;
            m_nStart = 0;
            const int nRead = OsRecv(m_socket, m_buffer.data() + m_nHeld,
                                     static_cast<int>(m_buffer.size()) - m_nHeld);
            if (nRead > 0) {
                m_nHeld += nRead;
            } else if (nRead == 0 || m_wait == BLOCKING || !OsIsWouldBlock(OsLastSocketError())) {
                return false;
            }
        }
    }

private:
    OsSocket m_socket;
    TWait m_wait;
    std::vector<char> m_buffer;
    int m_nStart = 0;
    int m_nHeld = 0;
};

// Moves nLength bytes with move(offset, count), which returns what it moved
// (0 or less: the socket failed).
template <class TMove>
bool MoveAll(int nLength, TMove move) {
    for (int n = 0; n < nLength;) {
        const int nMoved = move(n, nLength - n);
        if (nMoved <= 0) {
            return false;
        }
        n += nMoved;
    }
    return true;
}

bool SendAll(OsSocket socket, const char *pData, int nLength) {
    return MoveAll(nLength, [&](int n, int nCount) { return OsSend(socket, pData + n, nCount); });
}

bool ReceiveAll(OsSocket socket, char *pBuffer, int nLength) {
    return MoveAll(nLength, [&](int n, int nCount) { return OsRecv(socket, pBuffer + n, nCount); });
}

OsSocket ConnectNoDelay(unsigned short nPort) {
    const OsSocket socket = ConnectToLoopback(nPort);
    OsSetNoDelay(socket);
    return socket;
}

class CBareClient : public CClient {
public:
    CBareClient(unsigned short nPort, TWait wait)
        : m_socket(ConnectNoDelay(nPort)), m_reader(m_socket, wait) {}
    ~CBareClient() override { OsCloseSocket(m_socket); }
    bool RoundTrip(unsigned int nId) override {
        int nLength = 0;
        const char *pData = m_encoder.Encode(nId, &nLength);
        return SendAll(m_socket, pData, nLength) && m_reader.ReadAnswer();
    }

private:
    OsSocket m_socket;
    COrderEncoder m_encoder;
    CAnswerReader m_reader;
};

// The hand-over of the library's design: the application thread writes each
// package to a loopback TCP pair, a second thread blocked on the pair's other
// end reads it and sends it to the front.
class CFloorClient : public CClient {
public:
    CFloorClient(unsigned short nPort, TWait wait)
        : m_socket(ConnectNoDelay(nPort)), m_reader(m_socket, wait) {
        const TLoopbackListener listener = ListenOnLoopback();
        m_handIn = ConnectNoDelay(listener.nPort);
        m_handOut = OsAccept(listener.server, nullptr, nullptr);
        OsCloseSocket(listener.server);
        m_sender = std::thread([this] {
            m_nSender = CurrentThreadId();
            std::vector<char> buffer(REQUEST_BYTES);
            while (ReceiveAll(m_handOut, buffer.data(), REQUEST_BYTES) &&
                   SendAll(m_socket, buffer.data(), REQUEST_BYTES)) {
            }
        });
        while (m_nSender == 0) {
            std::this_thread::yield();
        }
    }
    ~CFloorClient() override {
        OsCloseSocket(m_handIn);
        m_sender.join();
        OsCloseSocket(m_handOut);
        OsCloseSocket(m_socket);
    }
    bool RoundTrip(unsigned int nId) override {
        int nLength = 0;
        const char *pData = m_encoder.Encode(nId, &nLength);
        return nLength == REQUEST_BYTES && SendAll(m_handIn, pData, nLength) &&
               m_reader.ReadAnswer();
    }
    int SecondThreadId() const override { return m_nSender; }

private:
    OsSocket m_socket;
    OsSocket m_handIn = OS_INVALID_SOCKET;
    OsSocket m_handOut = OS_INVALID_SOCKET;
    COrderEncoder m_encoder;
    CAnswerReader m_reader;
    std::atomic<int> m_nSender{0};
    std::thread m_sender;
};

struct TFigures {
    std::vector<double> roundTrip;
    std::vector<double> outbound;
    std::vector<double> back;      // from the front's answer to the application thread
    std::vector<double> callback;  // from the front's answer to the callback
    std::vector<double> call;
    long nCallerSwitches = 0;  // involuntary, of the application thread
    long nSecondSwitches = 0;  // involuntary, of the second thread
    double dCpuSeconds = 0;    // of this process
    bool bFailed = false;
};

// Runs nCount round trips of orders numbered from *pNextId, each started
// nPace after the one before (or at once back to back), and adds their
// figures.
void Run(CClient &client, const TArrivals *pArrivals, unsigned int *pNextId, int nCount,
         std::chrono::microseconds pace, TFigures *pFigures) {
    const int nSecond = client.SecondThreadId();
    const TCpuUsage callerBefore = CpuUsage(RUSAGE_THREAD);
    const TCpuUsage processBefore = CpuUsage(RUSAGE_SELF);
    const long nSecondBefore = nSecond != 0 ? InvoluntarySwitchesOf(nSecond) : 0;
    for (int i = 0; i < nCount && *pNextId < MAX_ORDERS; i++) {
        const unsigned int nId = (*pNextId)++;
        const long long nStart = Now();
        if (!client.RoundTrip(nId)) {
            pFigures->bFailed = true;
            break;
        }
        const long long nEnd = Now();
        pFigures->roundTrip.push_back(Micros(nEnd - nStart));
        pFigures->outbound.push_back(
            Micros(pArrivals->at[nId].load(std::memory_order_relaxed) - nStart));
        const long long nAnswered = pArrivals->answeredAt[nId].load(std::memory_order_relaxed);
        pFigures->back.push_back(Micros(nEnd - nAnswered));
        if (client.LastCallbackAt() != 0) {
            pFigures->callback.push_back(Micros(client.LastCallbackAt() - nAnswered));
        }
        pFigures->call.push_back(client.LastCallMicros());
        if (pace.count() > 0) {
            std::this_thread::sleep_until(Clock::time_point(std::chrono::nanoseconds(nStart)) +
                                          pace);
        }
    }
    const TCpuUsage callerAfter = CpuUsage(RUSAGE_THREAD);
    const TCpuUsage processAfter = CpuUsage(RUSAGE_SELF);
    pFigures->nCallerSwitches +=
        callerAfter.nInvoluntarySwitches - callerBefore.nInvoluntarySwitches;
    if (nSecond != 0) {
        pFigures->nSecondSwitches += InvoluntarySwitchesOf(nSecond) - nSecondBefore;
    }
    pFigures->dCpuSeconds += processAfter.dUserSeconds + processAfter.dSystemSeconds -
                             processBefore.dUserSeconds - processBefore.dSystemSeconds;
}

const char *const CLIENT_NAMES[] = {"library", "bare", "floor"};
const int CLIENTS = 3;

void PrintLine(const char *pszCase, const char *pszClient, const TFigures &figures) {
    const double dCount = static_cast<double>(std::max<size_t>(1, figures.roundTrip.size()));
    std::printf("%-16s %-8s %7.1f %7.1f %7.1f %7.1f %7.1f %7.1f %6.2f %8.3f %8.3f %7.1f%s\n",
                pszCase, pszClient, Percentile(figures.roundTrip, 0.5),
                Percentile(figures.roundTrip, 0.99), Percentile(figures.roundTrip, 0.999),
                Percentile(figures.outbound, 0.5), Percentile(figures.back, 0.5),
                figures.callback.empty() ? 0.0 : Percentile(figures.callback, 0.5),
                Percentile(figures.call, 0.5),
                static_cast<double>(figures.nCallerSwitches) / dCount,
                static_cast<double>(figures.nSecondSwitches) / dCount,
                figures.dCpuSeconds * 1e6 / dCount, figures.bFailed ? " FAILED" : "");
}

// The case's figures as counters and as lines of a table, with the ratios.
void Report(benchmark::State &state, const std::string &name, const TFigures *pFigures) {
    for (int c = 0; c < CLIENTS; c++) {
        if (pFigures[c].roundTrip.empty()) {
            std::printf("%-16s %-8s no round trip\n", name.c_str(), CLIENT_NAMES[c]);
            state.SkipWithError("a client failed");
            return;
        }
    }
    const TFigures &library = pFigures[0];
    const TFigures &bare = pFigures[1];
    const TFigures &floor = pFigures[2];
    for (int c = 0; c < CLIENTS; c++) {
        PrintLine(name.c_str(), CLIENT_NAMES[c], pFigures[c]);
    }
    const double dCount = static_cast<double>(std::max<size_t>(1, library.roundTrip.size()));
    const double dBareCount = static_cast<double>(std::max<size_t>(1, bare.roundTrip.size()));
    const double x50 = Percentile(library.roundTrip, 0.5) / Percentile(bare.roundTrip, 0.5);
    const double x99 = Percentile(library.roundTrip, 0.99) / Percentile(bare.roundTrip, 0.99);
    const double x999 = Percentile(library.roundTrip, 0.999) / Percentile(bare.roundTrip, 0.999);
    const double xFloor = Percentile(library.roundTrip, 0.5) / Percentile(floor.roundTrip, 0.5);
    const double xFloorBare = Percentile(floor.roundTrip, 0.5) / Percentile(bare.roundTrip, 0.5);
    const double xCpu = (library.dCpuSeconds / dCount) / (bare.dCpuSeconds / dBareCount);
    std::printf(
        "%-16s x bare: p50 %.2f p99 %.2f p99.9 %.2f cpu %.2f; x floor: p50 %.2f "
        "(floor x bare p50 %.2f)\n",
        name.c_str(), x50, x99, x999, xCpu, xFloor, xFloorBare);
    state.counters[name + "_p50_us"] = Percentile(library.roundTrip, 0.5);
    state.counters[name + "_x_bare_p50"] = x50;
    state.counters[name + "_x_bare_p99"] = x99;
    state.counters[name + "_x_bare_p999"] = x999;
    state.counters[name + "_x_floor_p50"] = xFloor;
    state.counters[name + "_x_bare_cpu"] = xCpu;
    state.counters[name + "_app_inv_per_order"] =
        static_cast<double>(library.nCallerSwitches) / dCount;
    state.counters[name + "_worker_inv_per_order"] =
        static_cast<double>(library.nSecondSwitches) / dCount;
}

// The three clients take turns in runs of RUN orders. A run faster than the
// library's limit of 500 orders a second is followed by a wait for a new
// second.
void Compare(benchmark::State &state, const std::string &name, CClient **ppClients,
             const TArrivals *pArrivals, unsigned int *pNextId, int nCount,
             std::chrono::microseconds pace) {
    TFigures figures[CLIENTS];
    for (int nDone = 0; nDone < nCount; nDone += RUN) {
        const int nRun = std::min(RUN, nCount - nDone);
        for (int c = 0; c < CLIENTS; c++) {
            Run(*ppClients[c], pArrivals, pNextId, nRun, pace, &figures[c]);
        }
        if (pace < std::chrono::microseconds(2000)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1050));
        }
    }
    Report(state, name, figures);
}

void BM_OrderPath(benchmark::State &state) {
    const int nCount = static_cast<int>(state.range(0));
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
    const unsigned short nPort = child.GetPort(0);
    std::printf("%-16s %-8s %7s %7s %7s %7s %7s %7s %6s %8s %8s %7s\n", "case", "client", "p50_us",
                "p99_us", "p99.9_us", "out_p50", "back", "cb", "call", "inv_app", "inv_2nd",
                "cpu_us");
    std::printf("%-16s %-8s %7s %7s %7s %7s %7s %7s %6s %8s %8s %7s\n", "", "", "", "", "", "",
                "p50", "p50", "p50", "/order", "/order", "/order");
    unsigned int nNextId = 1;
    for (auto _ : state) {
        for (TWait wait : {BLOCKING, SPINNING}) {
            CLibraryClient library(nPort, wait);
            CBareClient bare(nPort, wait);
            CFloorClient floor(nPort, wait);
            CClient *clients[CLIENTS] = {&library, &bare, &floor};
            TFigures warmUp;
            for (CClient *pClient : clients) {
                Run(*pClient, pArrivals, &nNextId, WARM_UP, std::chrono::microseconds(0), &warmUp);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1050));
            const std::string sWait = wait == BLOCKING ? "blocking" : "spinning";
            for (int nPace : {0, 100, 2500}) {
                const std::string sPace = nPace == 0 ? "b2b" : std::to_string(nPace) + "us";
                Compare(state, sPace + "_" + sWait, clients, pArrivals, &nNextId, nCount,
                        std::chrono::microseconds(nPace));
            }
        }
    }
    munmap(pShared, sizeof(TArrivals));
}

// A login, like for like: the application thread calls Init, waits for
// OnConnectionUp, calls ReqUserLogin and waits for OnRspUserLogin, each wait
// on a condition variable (as the raw client blocks in its calls).
class CLibraryLogin : public COvixFtdcTraderCallback {
public:
    explicit CLibraryLogin(unsigned short nPort) {
        m_pApi = COvixFtdcTraderApi::CreateFtdcTraderApi("/tmp/ovix_bench_login_");
        m_pApi->SetCallback(this);
        std::string front = "tcp://127.0.0.1:" + std::to_string(nPort);
        m_pApi->AddFront(&front[0]);
    }
    ~CLibraryLogin() { m_pApi->Release(); }

    void OnConnectionUp() override { Note(&m_bUp); }
    void OnRspUserLogin(CFTDOvixRspUserLoginField *, CFTDOvixRspInfoField *, int, bool) override {
        Note(&m_bAnswered);
    }
    // From Init to the connection, and from the request to the answer.
    void Run(long long *pConnect, long long *pLogin) {
        const long long nStart = Now();
        m_pApi->Init();
        WaitFor(&m_bUp);
        const long long nUp = Now();
        CFTDOvixReqUserLoginField login;
        std::memset(&login, 0, sizeof(login));
        std::strcpy(login.UserID, "trader1");
        m_pApi->ReqUserLogin(&login, 1);
        WaitFor(&m_bAnswered);
        *pConnect = nUp - nStart;
        *pLogin = Now() - nUp;
    }

private:
    void Note(bool *pFlag) {
        std::lock_guard<std::mutex> guard(m_lock);
        *pFlag = true;
        m_changed.notify_one();
    }
    void WaitFor(const bool *pFlag) {
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait(guard, [pFlag] { return *pFlag; });
    }

    COvixFtdcTraderApi *m_pApi;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_bUp = false;        // under the lock
    bool m_bAnswered = false;  // under the lock
};

// A raw client's login: connects, sends the same login package and blocks in
// recv for the answer; false when it failed.
bool RawLogin(unsigned short nPort, long long *pConnect, long long *pLogin) {
    const long long nStart = Now();
    const OsSocket socket = ConnectNoDelay(nPort);
    const long long nUp = Now();
    CFTDOvixReqUserLoginField login;
    std::memset(&login, 0, sizeof(login));
    std::strcpy(login.UserID, "trader1");
    CPackageEncoder encoder;
    int nLength = 0;
    const char *pData = encoder.Encode(0x5001, 1, &login, &nLength);
    CAnswerReader reader(socket, BLOCKING);
    const bool bAnswered = SendAll(socket, pData, nLength) && reader.ReadAnswer();
    *pConnect = nUp - nStart;
    *pLogin = Now() - nUp;
    OsCloseSocket(socket);
    return bAnswered;
}

void PrintLoginLine(const char *pszClient, const std::vector<double> &connect,
                    const std::vector<double> &login, const std::vector<double> &total) {
    std::printf(
        "login %-8s connect p50 %7.1f  login p50 %7.1f p99 %7.1f  all p50 %7.1f max %7.1f\n",
        pszClient, Percentile(connect, 0.5), Percentile(login, 0.5), Percentile(login, 0.99),
        Percentile(total, 0.5), Percentile(total, 1.0));
}

// Logins against the same front in a child process, the library's and a raw
// client's in turn; microseconds.
void BM_Login(benchmark::State &state) {
    const int nCount = static_cast<int>(state.range(0));
    CChildFront child;
    if (!child.Start([](const CChildFront::CChildSide &side) { RunChild(nullptr, side); })) {
        state.SkipWithError("no front");
        return;
    }
    const unsigned short nPort = child.GetPort(0);
    std::vector<double> connect[2], login[2], total[2];
    for (auto _ : state) {
        for (int i = 0; i < nCount; i++) {
            long long nConnect = 0;
            long long nLogin = 0;
            {
                CLibraryLogin library(nPort);
                library.Run(&nConnect, &nLogin);
            }
            connect[0].push_back(Micros(nConnect));
            login[0].push_back(Micros(nLogin));
            total[0].push_back(Micros(nConnect + nLogin));
            if (!RawLogin(nPort, &nConnect, &nLogin)) {
                state.SkipWithError("the raw login failed");
                return;
            }
            connect[1].push_back(Micros(nConnect));
            login[1].push_back(Micros(nLogin));
            total[1].push_back(Micros(nConnect + nLogin));
        }
    }
    PrintLoginLine("library", connect[0], login[0], total[0]);
    PrintLoginLine("raw", connect[1], login[1], total[1]);
    const double xLogin = Percentile(login[0], 0.5) / Percentile(login[1], 0.5);
    const double xTotal = Percentile(total[0], 0.5) / Percentile(total[1], 0.5);
    std::printf("login x raw: login p50 %.2f, connect and login p50 %.2f\n", xLogin, xTotal);
    state.counters["login_x_raw_p50"] = xLogin;
    state.counters["connect_login_x_raw_p50"] = xTotal;
}

}  // namespace

// The orders per client and case.
BENCHMARK(BM_OrderPath)->Arg(3200)->Iterations(1)->Unit(benchmark::kMillisecond);
// The logins per client.
BENCHMARK(BM_Login)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond);
