// The exchange simulator's throughput, the two figures beside each other:
// - the matcher alone on one core: a book with resting depth and a seeded
//   mix of resting inserts, crossing inserts and cancels, against the same
//   number of hash-map inserts and erases (the bookkeeping floor) in the
//   same run;
// - the whole simulator with its SQLite state: several clients on loopback
//   send order insertions as fast as the simulator reads them (raw wire
//   bytes, no client-side rate limits) and count the answers: orders_per_s
//   until the last answer, written_orders_per_s until the stop has written
//   the last of them to the database (the figure that counts);
//   store_off_orders_per_s is the same run with the state in memory only.
//   The ratios are of the written figure to the matcher alone and to the
//   run without the store, both measured in the same run;
// - the cost of the dashboard: the same clients with the state in memory,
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
const int CLIENT_ORDERS = 100000;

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

// The configuration: one instrument, a user and a rich investor per client.
TSimConfig BenchConfig() {
    std::string sText =
        "trading_day = \"20270104\"\n"
        "[[exchange]]\nid = \"EXA\"\n"
        "[[instrument]]\nid = \"ab2701\"\nexchange = \"EXA\"\nproduct = \"ab\"\ntick = 1.0\n"
        "multiplier = 10\nmargin_ratio = 0.1\nlower_limit = 4000.0\nupper_limit = 6000.0\n"
        "reference_price = 5000.0\n"
        "[[broker]]\nid = \"0001\"\n";
    for (int i = 0; i < CLIENTS; i++) {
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

// A client's bytes: its login, then its orders on series 1, buys and sells
// around the middle so that about half of them trade.
std::string ClientWire(int nClient) {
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
    std::mt19937 random(static_cast<unsigned int>(nClient));
    for (int i = 0; i < CLIENT_ORDERS; i++) {
        CFTDOvixInputOrderField order;
        std::memset(&order, 0, sizeof(order));
        std::strcpy(order.BrokerID, "0001");
        std::snprintf(order.InvestorID, sizeof(order.InvestorID), "9%s", sId.c_str());
        std::strcpy(order.InstrumentID, "ab2701");
        std::snprintf(order.UserOrderLocalID, sizeof(order.UserOrderLocalID), "%d", i + 1);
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
        AppendWire(package, &sWire);
    }
    return sWire;
}

// Reads the stream until nWanted order responses have come; false when the
// connection ends first.
bool ReadResponses(OsSocket socket, int nWanted) {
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
    double dAnswered = 0;  // orders per second until the last answer
    double dWritten = 0;   // orders per second until the database holds them all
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

// One run of the clients against a fresh simulator, with its state in a new
// SQLite file (bStore) or in memory only.
TSimulatorRun RunSimulator(const std::vector<std::string> &wires, bool bStore, std::string *pError,
                           EDashboard dashboard = EDashboard::NONE) {
    TSimulatorRun run;
    const std::string sPath = "/tmp/ovix-frontsim-bench-" + std::to_string(OsProcessId()) + ".db";
    const auto removeFiles = [&sPath] {
        for (const char *pszSuffix : {"", "-wal", "-shm"}) {
            std::remove((sPath + pszSuffix).c_str());
        }
    };
    removeFiles();
    std::unique_ptr<CStateStore> pStore;
    if (bStore) {
        pStore.reset(new CStateStore);
        if (!pStore->Open(sPath, pError)) {
            return run;
        }
    }
    CFrontServer server(BenchConfig(), pStore.get(), nullptr);
    if (!server.Start("127.0.0.1", 0, "20270104", pError)) {
        return run;
    }
    CAdminHttp admin(&server);
    if (dashboard != EDashboard::NONE && !admin.Start("127.0.0.1", 0, pError)) {
        return run;
    }
    // A page watching the first client's user, reading every event.
    std::thread watcher;
    std::atomic<bool> bWatching(false);
    if (dashboard == EDashboard::WATCHED) {
        watcher = std::thread([&] {
            httplib::Client client("127.0.0.1", admin.GetPort());
            client.Get("/dashboard/events?user=0001/b1", [&](const char *, size_t) {
                bWatching = true;
                return true;
            });
        });
        while (!bWatching) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::vector<OsSocket> sockets;
    for (int i = 0; i < CLIENTS; i++) {
        sockets.push_back(ConnectToLoopback(static_cast<unsigned short>(server.GetPort())));
    }
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    std::vector<char> answered(CLIENTS, 0);
    for (int i = 0; i < CLIENTS; i++) {
        threads.emplace_back([&, i] {
            std::thread writer([&] {
                const std::string &sWire = wires[static_cast<size_t>(i)];
                for (size_t n = 0; n < sWire.size();) {
                    const int nSent = OsSend(sockets[static_cast<size_t>(i)], sWire.data() + n,
                                             static_cast<int>(sWire.size() - n));
                    if (nSent <= 0) {
                        return;
                    }
                    n += static_cast<size_t>(nSent);
                }
            });
            answered[static_cast<size_t>(i)] =
                ReadResponses(sockets[static_cast<size_t>(i)], CLIENT_ORDERS);
            writer.join();
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    const double dSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.bAllAnswered = true;
    for (char bAnswered : answered) {
        run.bAllAnswered = run.bAllAnswered && bAnswered != 0;
    }
    run.dAnswered = CLIENTS * CLIENT_ORDERS / dSeconds;
    if (dashboard != EDashboard::NONE) {
        ReadLatency(admin.GetPort(), &run);
        admin.Stop();  // ends the event stream too
    }
    if (watcher.joinable()) {
        watcher.join();
    }
    for (OsSocket socket : sockets) {
        OsCloseSocket(socket);
    }
    // The stop hands the last changes to the store, whose end waits until
    // its writer has written everything handed to it.
    server.Stop();
    pStore.reset();
    run.dWritten =
        CLIENTS * CLIENT_ORDERS / std::chrono::duration<double>(Clock::now() - start).count();
    removeFiles();
    return run;
}

void BM_SimulatorWithDatabase(benchmark::State &state) {
    std::vector<std::string> wires;
    for (int i = 0; i < CLIENTS; i++) {
        wires.push_back(ClientWire(i));
    }
    const double dMatcher = MatcherRate(BookOps(MATCHER_ORDERS));
    std::string sError;
    const TSimulatorRun storeOff = RunSimulator(wires, false, &sError);
    TSimulatorRun run;
    for (auto _ : state) {
        run = RunSimulator(wires, true, &sError);
    }
    if (!sError.empty()) {
        state.SkipWithError(sError.c_str());
        return;
    }
    if (!run.bAllAnswered || !storeOff.bAllAnswered) {
        state.SkipWithError("a client's connection ended before all its answers");
        return;
    }
    state.counters["orders_per_s"] = run.dAnswered;
    state.counters["written_orders_per_s"] = run.dWritten;
    state.counters["store_off_orders_per_s"] = storeOff.dAnswered;
    state.counters["matcher_orders_per_s"] = dMatcher;
    state.counters["x_matcher"] = run.dWritten / dMatcher;
    state.counters["x_store_off"] = run.dWritten / storeOff.dAnswered;
}

// The median run of each kind: the three kinds take turns, ROUNDS times.
void BM_SimulatorWithDashboard(benchmark::State &state) {
    const int ROUNDS = 5;
    std::vector<std::string> wires;
    for (int i = 0; i < CLIENTS; i++) {
        wires.push_back(ClientWire(i));
    }
    std::string sError;
    const EDashboard KINDS[] = {EDashboard::NONE, EDashboard::UNWATCHED, EDashboard::WATCHED};
    std::vector<TSimulatorRun> runs[3];
    for (auto _ : state) {
        for (int nRound = 0; nRound < ROUNDS; nRound++) {
            for (int nKind = 0; nKind < 3; nKind++) {
                runs[nKind].push_back(RunSimulator(wires, false, &sError, KINDS[nKind]));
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
BENCHMARK(BM_SimulatorWithDashboard)->Iterations(1)->Unit(benchmark::kMillisecond);
