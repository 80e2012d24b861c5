// The request queue's hand-off: one thread appends 300-byte messages to a
// CLockedCachedFlow (room for 10000 messages, 10000-byte blocks, as the engine
// builds it), retrying while it is full, and another follows it with a
// CFlowReader. One iteration moves a batch and ends when the reader has the
// last message; its time, taken by hand, leaves out the baseline below, so
// items/s is messages per second of the flow alone.
// Every message moves cache lines (the count, its index entry, its bytes)
// from one thread's core to the other's, so the rate follows the cost of that
// move, which on a shared or virtual machine varies with where the two
// threads run. Before each batch the same
// two threads bounce one cache line (a bare ping-pong): x_roundtrip is the
// time per message in such round trips, measured in the same run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "baseline.h"
#include "datastruct/flowreader.h"
#include "datastruct/lockedcachedflow.h"

namespace {

const int MESSAGE_LENGTH = 300;
const int MAX_CACHED = 10000;
const int DATA_BLOCK_SIZE = 10000;
const int BATCH = 1000000;
const int PING_ROUNDS = 100000;

typedef std::chrono::steady_clock TClock;

double SecondsSince(TClock::time_point start) {
    return std::chrono::duration<double>(TClock::now() - start).count();
}

// One side of the bare ping-pong: bOpener sends odd values and waits for
// the even answer; the other side answers.
void PingPong(std::atomic<int> &nBall, bool bOpener) {
    for (int i = 0; i < PING_ROUNDS; i++) {
        if (bOpener) {
            nBall.store(2 * i + 1, std::memory_order_release);
        }
        const int nAwaited = bOpener ? 2 * i + 2 : 2 * i + 1;
        while (nBall.load(std::memory_order_acquire) != nAwaited) {
        }
        if (!bOpener) {
            nBall.store(2 * i + 2, std::memory_order_release);
        }
    }
}

void ReportPerMessage(benchmark::State &state, double dFlowSeconds, double dPingSeconds,
                      double dMemcpyNanoseconds) {
    const double dMessages = static_cast<double>(state.iterations()) * BATCH;
    const double dNanosecondsPerMessage = dFlowSeconds * 1e9 / dMessages;
    state.SetItemsProcessed(static_cast<int64_t>(dMessages));
    state.counters["ns_per_msg"] = dNanosecondsPerMessage;
    state.counters["memcpy_ns"] = dMemcpyNanoseconds;
    state.counters["x_memcpy"] = dNanosecondsPerMessage / dMemcpyNanoseconds;
    if (dPingSeconds > 0) {
        const double dRoundTrip = dPingSeconds * 1e9 / (state.iterations() * PING_ROUNDS);
        state.counters["roundtrip_ns"] = dRoundTrip;
        state.counters["x_roundtrip"] = dNanosecondsPerMessage / dRoundTrip;
    }
}

void BM_LockedFlowWriterAndReaderThreads(benchmark::State &state) {
    const double dMemcpy = MemcpyNanoseconds(MESSAGE_LENGTH);
    std::vector<char> message(MESSAGE_LENGTH, 'r');
    std::vector<char> buffer(4020);
    double dFlowSeconds = 0;
    double dPingSeconds = 0;
    for (auto _ : state) {
        CLockedCachedFlow flow(false, MAX_CACHED, DATA_BLOCK_SIZE);
        CFlowReader reader;
        reader.AttachFlow(&flow, 0);
        alignas(64) std::atomic<int> nBall(0);
        std::thread writer([&] {
            PingPong(nBall, false);
            while (nBall.load(std::memory_order_acquire) != -1) {
            }
            for (int n = 0; n < BATCH;) {
                if (flow.Append(message.data(), MESSAGE_LENGTH) >= 0) {
                    n++;
                } else {
                    std::this_thread::yield();
                }
            }
        });
        const TClock::time_point pingStart = TClock::now();
        PingPong(nBall, true);
        dPingSeconds += SecondsSince(pingStart);
        const TClock::time_point start = TClock::now();
        nBall.store(-1, std::memory_order_release);  // the batch starts
        for (int n = 0; n < BATCH;) {
            if (reader.GetNext(buffer.data(), static_cast<int>(buffer.size())) >= 0) {
                n++;
            } else {
                std::this_thread::yield();
            }
        }
        const double dSeconds = SecondsSince(start);
        dFlowSeconds += dSeconds;
        state.SetIterationTime(dSeconds);
        writer.join();
        benchmark::DoNotOptimize(buffer.data());
    }
    ReportPerMessage(state, dFlowSeconds, dPingSeconds, dMemcpy);
}

// The same work on one thread, appending and reading in turn: the cost of the
// flow itself, with no cache line moving between cores.
void BM_LockedFlowOneThread(benchmark::State &state) {
    const double dMemcpy = MemcpyNanoseconds(MESSAGE_LENGTH);
    std::vector<char> message(MESSAGE_LENGTH, 'r');
    std::vector<char> buffer(4020);
    double dSeconds = 0;
    for (auto _ : state) {
        CLockedCachedFlow flow(false, MAX_CACHED, DATA_BLOCK_SIZE);
        CFlowReader reader;
        reader.AttachFlow(&flow, 0);
        const TClock::time_point start = TClock::now();
        for (int n = 0; n < BATCH; n++) {
            flow.Append(message.data(), MESSAGE_LENGTH);
            reader.GetNext(buffer.data(), static_cast<int>(buffer.size()));
        }
        const double dBatchSeconds = SecondsSince(start);
        dSeconds += dBatchSeconds;
        state.SetIterationTime(dBatchSeconds);
        benchmark::DoNotOptimize(buffer.data());
    }
    ReportPerMessage(state, dSeconds, 0, dMemcpy);
}

}  // namespace

BENCHMARK(BM_LockedFlowWriterAndReaderThreads)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LockedFlowOneThread)->UseManualTime()->Unit(benchmark::kMillisecond);
