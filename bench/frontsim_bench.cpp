// The exchange simulator's throughput, the two figures beside each other:
// - the matcher alone on one core: a book with resting depth and a seeded
//   mix of resting inserts, crossing inserts and cancels, against the same
//   number of hash-map inserts and erases (the bookkeeping floor) in the
//   same run;
// - the whole simulator with its SQLite state: several clients on loopback
//   send order insertions as fast as the simulator reads them (raw wire
//   bytes, no client-side rate limits) and count the answers, each of which
//   leaves only once its order is committed: orders_per_s until the last
//   answer, written_orders_per_s until the stop has written the last of them
//   to the database (the figure that counts), with 4 clients and the
//   durability 'process'; machine_written_orders_per_s the same with every
//   commit forced to the disk; written_1_client_orders_per_s and
//   written_16_clients_orders_per_s the same number of orders from 1 and
//   from 16 clients; store_off_orders_per_s the 4 clients with the state in
//   memory only. The ratios are of the written figure to the matcher alone
//   and to the run without the store, both measured in the same run;
//   cpu_us_per_order is the process's CPU time (simulator, writer and the
//   clients) per order of the 4-client run.
// - the answer latency at 1,000 orders a second: one client sends an order
//   every millisecond and times each answer, with the state in memory only
//   (the baseline: no commit to wait for), with 'process' and with
//   'machine' durability; p50, p99 and p99.9 in microseconds;
// - the cost of the dashboard: the 4 clients with the state in memory,
//   without the admin interface, with it but no page watching, and with one
//   event stream watching a user (as a browser tab does), each with the
//   answers' p50/p99 inside the simulator as the dashboard measures them.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "cpuusage.h"
#include "frontserver.h"
#include "ftdcprotocol/ftdcpackage.h"
#include "ftdcprotocol/ftdfields.h"
#include "ftdcprotocol/ftdpackagedefines.h"
#include "loopback.h"
#include "matcher.h"
#include "platform/osprocess.h"
#include "simadmin.h"
#include "simconfig.h"
#include "statestore.h"
#include "utility/bigendian.h"

namespace {

using Clock = std::chrono::steady_clock;

const int MATCHER_ORDERS = 2000000;
const int CLIENTS = 4;
const int MOST_CLIENTS = 16;
const int ORDERS = 400000;  // of a throughput run, from all clients together
const int PACED_ORDERS = 2000;
const int PACE_US = 1000;

struct TBookOp {
    bool bCancel;
    TMatchOrder order;  // for a cancel, nOrderId names the order
};

// 60 % inserts that rest within 20 ticks of the middle, 20 % that cross up
// to 3 ticks deep, 20 % cancels of an earlier order (which may have traded).
std::vector<TBookOp> BookOps(int nCount) {
    std::mt19937 random(20270104);
    std::vector<TBookOp> ops;
    ops.reserve(static_cast<size_t>(nCount));
    const int64_t MIDDLE = 100000;
    for (int i = 0; i < nCount; i++) {
        const int nKind = static_cast<int>(random() % 10);
        const bool bBuy = random() % 2 == 0;
        TBookOp op;
        std::memset(&op, 0, sizeof(op));
        op.order.nOrderId = static_cast<uint64_t>(i + 1);
        op.order.side = bBuy ? EMatchSide::BUY : EMatchSide::SELL;
        op.order.price = EMatchPrice::LIMIT;
        op.order.time = EMatchTime::GOOD_FOR_DAY;
        op.order.volume = EMatchVolume::ANY;
        op.order.nVolume = 1 + static_cast<int>(random() % 5);
        const int64_t nOffset = 1 + static_cast<int64_t>(random() % 20);
        if (nKind < 6) {
            op.order.nPrice = bBuy ? MIDDLE - nOffset : MIDDLE + nOffset;
        } else if (nKind < 8) {
            const int64_t nDepth = static_cast<int64_t>(random() % 3);
            op.order.nPrice = bBuy ? MIDDLE + nDepth : MIDDLE - nDepth;
            op.order.time = EMatchTime::IMMEDIATE;
        } else {
            op.bCancel = true;
            op.order.nOrderId = 1 + random() % static_cast<unsigned int>(i + 1);
        }
        ops.push_back(op);
    }
    return ops;
}

// Orders per second of the matcher over the operations, on a fresh book.
double MatcherRate(const std::vector<TBookOp> &ops) {
    COrderBook book;
    std::vector<TMatchFill> fills;
    fills.reserve(64);
    const auto start = Clock::now();
    for (const TBookOp &op : ops) {
        if (op.bCancel) {
            int nRemaining = 0;
            book.Cancel(op.order.nOrderId, &nRemaining);
        } else {
            fills.clear();
            benchmark::DoNotOptimize(book.Submit(op.order, &fills));
        }
    }
    return static_cast<double>(ops.size()) /
           std::chrono::duration<double>(Clock::now() - start).count();
}

// The floor: one hash-map insert or erase per operation.
double HashMapRate(const std::vector<TBookOp> &ops) {
    std::unordered_map<uint64_t, int> orders;
    const auto start = Clock::now();
    for (const TBookOp &op : ops) {
        if (op.bCancel) {
            orders.erase(op.order.nOrderId);
        } else {
            orders[op.order.nOrderId] = op.order.nVolume;
        }
    }
    benchmark::DoNotOptimize(orders.size());
    return static_cast<double>(ops.size()) /
           std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_MatcherAlone(benchmark::State &state) {
    const std::vector<TBookOp> ops = BookOps(MATCHER_ORDERS);
    double dRate = 0;
    for (auto _ : state) {
        dRate = MatcherRate(ops);
    }
    const double dFloor = HashMapRate(ops);
    state.counters["orders_per_s"] = dRate;
    state.counters["hashmap_ops_per_s"] = dFloor;
    state.counters["x_hashmap"] = dRate / dFloor;
}

// The configuration: one instrument, a user and a rich investor for each of
// the most clients.
TSimConfig BenchConfig() {
    std::string sText =
        "trading_day = \"20270104\"\n"
        "[[exchange]]\nid = \"EXA\"\n"
        "[[instrument]]\nid = \"ab2701\"\nexchange = \"EXA\"\nproduct = \"ab\"\ntick = 1.0\n"
        "multiplier = 10\nmargin_ratio = 0.1\nlower_limit = 4000.0\nupper_limit = 6000.0\n"
        "reference_price = 5000.0\n"
        "[[broker]]\nid = \"0001\"\n";
    for (int i = 0; i < MOST_CLIENTS; i++) {
        const std::string sId = std::to_string(i + 1);
        sText += "[[investor]]\nbroker = \"0001\"\nid = \"9" + sId + "\"\nfunds = 1e15\n";
        sText += "[[user]]\nbroker = \"0001\"\nid = \"b" + sId + "\"\npassword = \"sample-b" + sId +
                 "\"\ninvestors = [\"9" + sId + "\"]\n";
    }
    TSimConfig config;
    std::string sError;
    if (!ParseSimConfig(sText, "bench", &config, &sError)) {
        std::fprintf(stderr, "%s\n", sError.c_str());
    }
    return config;
}

// Appends one package as it travels: framing, compression and FTDC headers.
void AppendWire(CFtdcPackage &package, std::string *pWire) {
    package.MakePackage();
    char *pCompress = package.Push(2);
    pCompress[0] = 1;
    pCompress[1] = 0;
    const int nLength = package.Length();
    char *pFraming = package.Push(4);
    pFraming[0] = 2;
    pFraming[1] = 0;
    StoreBigEndian(pFraming + 2, static_cast<uint16_t>(nLength));
    pWire->append(package.Data(), static_cast<size_t>(package.Length()));
}

std::string LoginWire(int nClient) {
    std::string sWire;
    CFtdcPackage package;
    package.Allocate(4000, 1000);
    const std::string sId = std::to_string(nClient + 1);
    CFTDOvixReqUserLoginField login;
    std::memset(&login, 0, sizeof(login));
    std::strcpy(login.BrokerID, "0001");
    std::snprintf(login.UserID, sizeof(login.UserID), "b%s", sId.c_str());
    std::snprintf(login.Password, sizeof(login.Password), "sample-b%s", sId.c_str());
    package.PreparePackage(TID_ReqUserLogin, FTDC_CHAIN_LAST, 1);
    package.AddField(DescriptorOf<CFTDOvixReqUserLoginField>(), &login);
    AppendWire(package, &sWire);
    return sWire;
}

// A client's orders on series 1, numbered from 1, each its own string: buys
// and sells around the middle so that about half of them trade.
std::vector<std::string> OrderWires(int nClient, int nOrders) {
    std::vector<std::string> wires;
    CFtdcPackage package;
    package.Allocate(4000, 1000);
    const std::string sId = std::to_string(nClient + 1);
    std::mt19937 random(static_cast<unsigned int>(nClient));
    for (int i = 0; i < nOrders; i++) {
        CFTDOvixInputOrderField order;
        std::memset(&order, 0, sizeof(order));
        std::strcpy(order.BrokerID, "0001");
        std::snprintf(order.InvestorID, sizeof(order.InvestorID), "9%s", sId.c_str());
        std::strcpy(order.InstrumentID, "ab2701");
        order.OrderPriceType = '2';
        order.Direction = random() % 2 == 0 ? '0' : '1';
        order.OffsetFlag = '0';
        order.HedgeFlag = '1';
        const int nOffset = static_cast<int>(random() % 10) - 3;
        order.LimitPrice = order.Direction == '0' ? 5000 - nOffset : 5000 + nOffset;
        order.Volume = 1;
        order.TimeCondition = '3';
        order.VolumeCondition = '1';
        package.PreparePackage(TID_ReqOrderInsert, FTDC_CHAIN_LAST, 1);
        package.SetSequenceSeries(1);
        package.SetSequenceNumber(static_cast<unsigned int>(i + 1));
        package.SetRequestId(static_cast<unsigned int>(i + 1));
        package.AddField(DescriptorOf<CFTDOvixInputOrderField>(), &order);
        wires.emplace_back();
        AppendWire(package, &wires.back());
    }
    return wires;
}

// A client's bytes: its login, then its orders.
std::string ClientWire(int nClient, int nOrders) {
    std::string sWire = LoginWire(nClient);
    for (const std::string &sOrder : OrderWires(nClient, nOrders)) {
        sWire += sOrder;
    }
    return sWire;
}

bool SendAll(OsSocket socket, const std::string &sBytes) {
    for (size_t n = 0; n < sBytes.size();) {
        const int nSent = OsSend(socket, sBytes.data() + n, static_cast<int>(sBytes.size() - n));
        if (nSent <= 0) {
            return false;
        }
        n += static_cast<size_t>(nSent);
    }
    return true;
}

// Reads the stream until nWanted order responses have come, calling
// answered(request id) for each; false when the connection ends first.
template <class TAnswered>
bool ReadResponses(OsSocket socket, int nWanted, TAnswered answered) {
    std::vector<char> buffer(1 << 20);
    size_t nHeld = 0;
    int nSeen = 0;
    while (nSeen < nWanted) {
        const int nRead =
            OsRecv(socket, buffer.data() + nHeld, static_cast<int>(buffer.size() - nHeld));
        if (nRead <= 0) {
            return false;
        }
        nHeld += static_cast<size_t>(nRead);
        size_t nAt = 0;
        while (nHeld - nAt >= 4) {
            const unsigned char *p = reinterpret_cast<const unsigned char *>(buffer.data() + nAt);
            const size_t nPackage = 4u + p[1] + LoadBigEndian16(p + 2);
            if (nHeld - nAt < nPackage) {
                break;
            }
            const size_t nFtdc = 4u + p[1] + 2;
            if (p[0] == 2 && nPackage >= nFtdc + FTDC_HEADER_LENGTH &&
                LoadBigEndian32(p + nFtdc + 4) == TID_RspOrderInsert) {
                answered(LoadBigEndian32(p + nFtdc + 16));
                nSeen++;
            }
            nAt += nPackage;
        }
        std::memmove(buffer.data(), buffer.data() + nAt, nHeld - nAt);
        nHeld -= nAt;
    }
    return true;
}

struct TSimulatorRun {
    double dAnswered = 0;    // orders per second until the last answer
    double dWritten = 0;     // orders per second until the database holds them all
    double dCpuSeconds = 0;  // of the process, from the first order to the last write
    bool bAllAnswered = false;
    double dP50 = 0;  // answers' microseconds inside the simulator (with the admin interface)
    double dP99 = 0;
};

enum class EDashboard { NONE, UNWATCHED, WATCHED };

// The answers' percentiles of the last minute, as the dashboard shows them.
void ReadLatency(int nAdminPort, TSimulatorRun *pRun) {
    httplib::Client client("127.0.0.1", nAdminPort);
    const httplib::Result views = client.Get("/dashboard/views");
    if (views && views->status == 200) {
        const nlohmann::json figures = nlohmann::json::parse(views->body)["figures"];
        pRun->dP50 = figures["p50_us"].get<double>();
        pRun->dP99 = figures["p99_us"].get<double>();
    }
}

// A page of the dashboard watching the first client's user, reading every
// event, from its start until the admin interface stops.
class CDashboardWatcher {
public:
    explicit CDashboardWatcher(int nAdminPort)
        : m_thread([this, nAdminPort] {
              httplib::Client client("127.0.0.1", nAdminPort);
              client.Get("/dashboard/events?user=0001/b1", [this](const char *, size_t) {
                  m_bWatching = true;
                  return true;
              });
          }) {
        while (!m_bWatching) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~CDashboardWatcher() { m_thread.join(); }

private:
    std::atomic<bool> m_bWatching{false};
    std::thread m_thread;
};

// A simulator with its state in a new SQLite file, or in memory only (no
// durability); the file goes with it.
class CBenchSimulator {
public:
    CBenchSimulator(const EStoreDurability *pDurability, std::string *pError)
        : m_sPath("/tmp/ovix-frontsim-bench-" + std::to_string(OsProcessId()) + ".db") {
        RemoveFiles();
        if (pDurability != nullptr) {
            m_pStore.reset(new CStateStore);
            if (!m_pStore->Open(m_sPath, pError, *pDurability)) {
                return;
            }
        }
        m_pServer.reset(new CFrontServer(BenchConfig(), m_pStore.get(), nullptr));
        m_bStarted = m_pServer->Start("127.0.0.1", 0, "20270104", pError);
    }
    ~CBenchSimulator() {
        Stop();
        RemoveFiles();
    }
    bool IsStarted() const { return m_bStarted; }
    CFrontServer *GetServer() const { return m_pServer.get(); }
    OsSocket Connect() const {
        return ConnectToLoopback(static_cast<unsigned short>(m_pServer->GetPort()));
    }
    // The stop hands the last changes to the store, whose end waits until
    // its writer has written everything handed to it.
    void Stop() {
        m_pServer.reset();
        m_pStore.reset();
    }

private:
    void RemoveFiles() const {
        for (const char *pszSuffix : {"", "-wal", "-shm"}) {
            std::remove((m_sPath + pszSuffix).c_str());
        }
    }

    std::string m_sPath;
    std::unique_ptr<CStateStore> m_pStore;
    std::unique_ptr<CFrontServer> m_pServer;
    bool m_bStarted = false;
};

// One run of the clients against a fresh simulator.
TSimulatorRun RunSimulator(const std::vector<std::string> &wires, int nClientOrders,
                           const EStoreDurability *pDurability, std::string *pError,
                           EDashboard dashboard = EDashboard::NONE) {
    TSimulatorRun run;
    CBenchSimulator simulator(pDurability, pError);
    if (!simulator.IsStarted()) {
        return run;
    }
    CAdminHttp admin(simulator.GetServer());
    if (dashboard != EDashboard::NONE && !admin.Start("127.0.0.1", 0, pError)) {
        return run;
    }
    std::unique_ptr<CDashboardWatcher> pWatcher;
    if (dashboard == EDashboard::WATCHED) {
        pWatcher.reset(new CDashboardWatcher(admin.GetPort()));
    }
    const size_t nClients = wires.size();
    std::vector<OsSocket> sockets;
    for (size_t i = 0; i < nClients; i++) {
        sockets.push_back(simulator.Connect());
    }
    const TCpuUsage cpuBefore = CpuUsage(RUSAGE_SELF);
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    std::vector<char> answered(nClients, 0);
    for (size_t i = 0; i < nClients; i++) {
        threads.emplace_back([&, i] {
            std::thread writer([&] { SendAll(sockets[i], wires[i]); });
            answered[i] = ReadResponses(sockets[i], nClientOrders, [](uint32_t) {});
            writer.join();
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    const double nOrders = static_cast<double>(nClients) * nClientOrders;
    run.dAnswered = nOrders / std::chrono::duration<double>(Clock::now() - start).count();
    run.bAllAnswered = true;
    for (char bAnswered : answered) {
        run.bAllAnswered = run.bAllAnswered && bAnswered != 0;
    }
    if (dashboard != EDashboard::NONE) {
        ReadLatency(admin.GetPort(), &run);
        admin.Stop();  // ends the event stream too
    }
    pWatcher.reset();
    for (OsSocket socket : sockets) {
        OsCloseSocket(socket);
    }
    simulator.Stop();
    run.dWritten = nOrders / std::chrono::duration<double>(Clock::now() - start).count();
    const TCpuUsage cpuAfter = CpuUsage(RUSAGE_SELF);
    run.dCpuSeconds = cpuAfter.dUserSeconds + cpuAfter.dSystemSeconds - cpuBefore.dUserSeconds -
                      cpuBefore.dSystemSeconds;
    return run;
}

// The clients' wires: the orders of a throughput run shared among them.
std::vector<std::string> ClientWires(int nClients) {
    std::vector<std::string> wires;
    for (int i = 0; i < nClients; i++) {
        wires.push_back(ClientWire(i, ORDERS / nClients));
    }
    return wires;
}

const EStoreDurability PROCESS = EStoreDurability::PROCESS;
const EStoreDurability MACHINE = EStoreDurability::MACHINE;

void BM_SimulatorWithDatabase(benchmark::State &state) {
    const std::vector<std::string> wires = ClientWires(CLIENTS);
    const int nClientOrders = ORDERS / CLIENTS;
    const double dMatcher = MatcherRate(BookOps(MATCHER_ORDERS));
    std::string sError;
    const TSimulatorRun storeOff = RunSimulator(wires, nClientOrders, nullptr, &sError);
    TSimulatorRun run;
    for (auto _ : state) {
        run = RunSimulator(wires, nClientOrders, &PROCESS, &sError);
    }
    const TSimulatorRun machine = RunSimulator(wires, nClientOrders, &MACHINE, &sError);
    const TSimulatorRun oneClient = RunSimulator(ClientWires(1), ORDERS, &PROCESS, &sError);
    const TSimulatorRun mostClients =
        RunSimulator(ClientWires(MOST_CLIENTS), ORDERS / MOST_CLIENTS, &PROCESS, &sError);
    if (!sError.empty()) {
        state.SkipWithError(sError.c_str());
        return;
    }
    const TSimulatorRun *const runs[] = {&storeOff, &run, &machine, &oneClient, &mostClients};
    for (const TSimulatorRun *pRun : runs) {
        if (!pRun->bAllAnswered) {
            state.SkipWithError("a client's connection ended before all its answers");
            return;
        }
    }
    state.counters["orders_per_s"] = run.dAnswered;
    state.counters["written_orders_per_s"] = run.dWritten;
    state.counters["machine_written_orders_per_s"] = machine.dWritten;
    state.counters["written_1_client_orders_per_s"] = oneClient.dWritten;
    state.counters["written_16_clients_orders_per_s"] = mostClients.dWritten;
    state.counters["store_off_orders_per_s"] = storeOff.dAnswered;
    state.counters["cpu_us_per_order"] = run.dCpuSeconds * 1e6 / ORDERS;
    state.counters["matcher_orders_per_s"] = dMatcher;
    state.counters["x_matcher"] = run.dWritten / dMatcher;
    state.counters["x_store_off"] = run.dWritten / storeOff.dAnswered;
}

struct TLatency {
    double dP50 = 0;
    double dP99 = 0;
    double dP999 = 0;
    bool bAllAnswered = false;
};

// One client sends an order every PACE_US and times each answer.
TLatency PacedLatency(const EStoreDurability *pDurability, std::string *pError) {
    TLatency latency;
    CBenchSimulator simulator(pDurability, pError);
    if (!simulator.IsStarted()) {
        return latency;
    }
    const OsSocket socket = simulator.Connect();
    OsSetNoDelay(socket);
    const std::vector<std::string> orders = OrderWires(0, PACED_ORDERS);
    std::vector<Clock::time_point> sent(PACED_ORDERS + 1);
    std::vector<double> microseconds(PACED_ORDERS + 1, 0);
    std::thread reader([&] {
        latency.bAllAnswered = ReadResponses(socket, PACED_ORDERS, [&](uint32_t nRequest) {
            if (nRequest >= 1 && nRequest <= PACED_ORDERS) {
                microseconds[nRequest] =
                    std::chrono::duration<double, std::micro>(Clock::now() - sent[nRequest])
                        .count();
            }
        });
    });
    SendAll(socket, LoginWire(0));
    const auto start = Clock::now() + std::chrono::milliseconds(100);
    for (int i = 0; i < PACED_ORDERS; i++) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(PACE_US * i));
        sent[static_cast<size_t>(i + 1)] = Clock::now();
        SendAll(socket, orders[static_cast<size_t>(i)]);
    }
    reader.join();
    OsCloseSocket(socket);
    microseconds.erase(microseconds.begin());
    latency.dP50 = Percentile(microseconds, 0.5);
    latency.dP99 = Percentile(microseconds, 0.99);
    latency.dP999 = Percentile(microseconds, 0.999);
    return latency;
}

void BM_AnswerLatencyAt1000PerSecond(benchmark::State &state) {
    std::string sError;
    TLatency storeOff;
    TLatency process;
    TLatency machine;
    for (auto _ : state) {
        storeOff = PacedLatency(nullptr, &sError);
        process = PacedLatency(&PROCESS, &sError);
        machine = PacedLatency(&MACHINE, &sError);
    }
    if (!sError.empty() || !storeOff.bAllAnswered || !process.bAllAnswered ||
        !machine.bAllAnswered) {
        state.SkipWithError(sError.empty() ? "an order was not answered" : sError.c_str());
        return;
    }
    const struct {
        const char *pszName;
        const TLatency &latency;
    } runs[] = {{"store_off", storeOff}, {"process", process}, {"machine", machine}};
    for (const auto &run : runs) {
        const std::string sName = run.pszName;
        state.counters[sName + "_p50_us"] = run.latency.dP50;
        state.counters[sName + "_p99_us"] = run.latency.dP99;
        state.counters[sName + "_p99.9_us"] = run.latency.dP999;
    }
}

// The median run of each kind: the three kinds take turns, ROUNDS times.
void BM_SimulatorWithDashboard(benchmark::State &state) {
    const int ROUNDS = 5;
    const std::vector<std::string> wires = ClientWires(CLIENTS);
    std::string sError;
    const EDashboard KINDS[] = {EDashboard::NONE, EDashboard::UNWATCHED, EDashboard::WATCHED};
    std::vector<TSimulatorRun> runs[3];
    for (auto _ : state) {
        for (int nRound = 0; nRound < ROUNDS; nRound++) {
            for (int nKind = 0; nKind < 3; nKind++) {
                runs[nKind].push_back(
                    RunSimulator(wires, ORDERS / CLIENTS, nullptr, &sError, KINDS[nKind]));
                if (!runs[nKind].back().bAllAnswered) {
                    state.SkipWithError(sError.empty() ? "a client's connection ended early"
                                                       : sError.c_str());
                    return;
                }
            }
        }
    }
    TSimulatorRun median[3];
    for (int nKind = 0; nKind < 3; nKind++) {
        std::sort(runs[nKind].begin(), runs[nKind].end(),
                  [](const TSimulatorRun &a, const TSimulatorRun &b) {
                      return a.dAnswered < b.dAnswered;
                  });
        median[nKind] = runs[nKind][ROUNDS / 2];
    }
    state.counters["no_admin_orders_per_s"] = median[0].dAnswered;
    state.counters["unwatched_orders_per_s"] = median[1].dAnswered;
    state.counters["watched_orders_per_s"] = median[2].dAnswered;
    state.counters["x_unwatched"] = median[1].dAnswered / median[0].dAnswered;
    state.counters["x_watched"] = median[2].dAnswered / median[0].dAnswered;
    state.counters["unwatched_p50_us"] = median[1].dP50;
    state.counters["unwatched_p99_us"] = median[1].dP99;
    state.counters["watched_p50_us"] = median[2].dP50;
    state.counters["watched_p99_us"] = median[2].dP99;
}

}  // namespace

BENCHMARK(BM_MatcherAlone)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimulatorWithDatabase)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnswerLatencyAt1000PerSecond)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimulatorWithDashboard)->Iterations(1)->Unit(benchmark::kMillisecond);
