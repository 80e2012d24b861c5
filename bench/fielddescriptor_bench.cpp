// Record <-> field data conversion of the two busiest records, beside a
// memcpy of the same record as the baseline of this run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "ftdcprotocol/ftdfields.h"

namespace {

CFTDOvixInputOrderField MakeOrder() {
    CFTDOvixInputOrderField order;
    std::memset(&order, 0, sizeof(order));
    std::strcpy(order.BrokerID, "0001");
    std::strcpy(order.ExchangeID, "SHFE");
    std::strcpy(order.InvestorID, "00012345");
    std::strcpy(order.UserID, "trader01");
    std::strcpy(order.InstrumentID, "cu2601");
    std::strcpy(order.UserOrderLocalID, "000000000042");
    order.OrderPriceType = '2';
    order.Direction = '0';
    order.OffsetFlag = '0';
    order.HedgeFlag = '1';
    order.LimitPrice = 71230.0;
    order.Volume = 3;
    order.TimeCondition = '3';
    order.VolumeCondition = '1';
    order.MinVolume = 1;
    order.StopPrice = 0.0;
    order.ForceCloseReason = '0';
    return order;
}

CFTDOvixDepthMarketDataField MakeDepth() {
    CFTDOvixDepthMarketDataField depth;
    std::memset(&depth, 0, sizeof(depth));
    std::strcpy(depth.TradingDay, "20261222");
    std::strcpy(depth.InstrumentID, "cu2601");
    depth.LastPrice = 71230.0;
    depth.BidPrice1 = 71220.0;
    depth.AskPrice1 = 71240.0;
    depth.BidVolume1 = 12;
    depth.AskVolume1 = 7;
    return depth;
}

template <class TField>
void BM_MemcpyRecord(benchmark::State &state, TField record) {
    TField copy;
    // Through a pointer the compiler cannot see into, so the copy really runs.
    void *(*volatile pMemcpy)(void *, const void *, size_t) = std::memcpy;
    for (auto _ : state) {
        pMemcpy(&copy, &record, sizeof(record));
        benchmark::DoNotOptimize(&copy);
    }
    state.SetBytesProcessed(state.iterations() * sizeof(record));
}

template <class TField>
void BM_StructToStream(benchmark::State &state, TField record) {
    const CFieldDescriptor *pDescriptor = DescriptorOf<TField>();
    std::vector<char> stream(pDescriptor->GetStreamSize());
    for (auto _ : state) {
        benchmark::DoNotOptimize(&record);
        pDescriptor->StructToStream(&record, stream.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * sizeof(record));
}

template <class TField>
void BM_StreamToStruct(benchmark::State &state, TField record) {
    const CFieldDescriptor *pDescriptor = DescriptorOf<TField>();
    std::vector<char> stream(pDescriptor->GetStreamSize());
    pDescriptor->StructToStream(&record, stream.data());
    TField decoded;
    for (auto _ : state) {
        benchmark::DoNotOptimize(stream.data());
        pDescriptor->StreamToStruct(&decoded, stream.data(), pDescriptor->GetStreamSize());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * sizeof(record));
}

}  // namespace

BENCHMARK_CAPTURE(BM_MemcpyRecord, InputOrder, MakeOrder());
BENCHMARK_CAPTURE(BM_StructToStream, InputOrder, MakeOrder());
BENCHMARK_CAPTURE(BM_StreamToStruct, InputOrder, MakeOrder());
BENCHMARK_CAPTURE(BM_MemcpyRecord, DepthMarketData, MakeDepth());
BENCHMARK_CAPTURE(BM_StructToStream, DepthMarketData, MakeDepth());
BENCHMARK_CAPTURE(BM_StreamToStruct, DepthMarketData, MakeDepth());
