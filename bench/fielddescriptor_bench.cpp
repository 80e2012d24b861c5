// Record <-> field data conversion of the two busiest records, beside a
// memcpy of the same record as the baseline of this run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "benchrecords.h"
#include "ftdcprotocol/ftdfields.h"

namespace {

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
