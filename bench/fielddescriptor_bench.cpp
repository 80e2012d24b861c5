// Record <-> field data conversion of the two busiest records, each beside a
// memcpy of the same record measured in the same run (x_memcpy: the ratio).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "baseline.h"
#include "benchrecords.h"
#include "ftdcprotocol/ftdfields.h"

namespace {

template <class TField>
void BM_StructToStream(benchmark::State &state, TField record) {
    const CFieldDescriptor *pDescriptor = DescriptorOf<TField>();
    std::vector<char> stream(pDescriptor->GetStreamSize());
    CVersusBaseline versus(state, MemcpyNanoseconds(sizeof(record)));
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
    CVersusBaseline versus(state, MemcpyNanoseconds(sizeof(record)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(stream.data());
        pDescriptor->StreamToStruct(&decoded, stream.data(), pDescriptor->GetStreamSize());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * sizeof(record));
}

}  // namespace

BENCHMARK_CAPTURE(BM_StructToStream, InputOrder, MakeOrder());
BENCHMARK_CAPTURE(BM_StreamToStruct, InputOrder, MakeOrder());
BENCHMARK_CAPTURE(BM_StructToStream, DepthMarketData, MakeDepth());
BENCHMARK_CAPTURE(BM_StreamToStruct, DepthMarketData, MakeDepth());
