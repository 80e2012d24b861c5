// Record <-> field data conversion of every record of the catalogue, in both
// directions, each beside a memcpy of the same record measured in the same run
// (memcpy_ns; x_memcpy: the ratio). The run ends with the worst and the median
// ratio of each direction over all records.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "baseline.h"
#include "ftdcprotocol/ftdfields.h"

namespace {

std::vector<const CFieldDescriptor *> AllDescriptors() {
    std::vector<const CFieldDescriptor *> all;
#define OVIX_FIELD_BEGIN(name, fid, size, description) \
    all.push_back(DescriptorOf<CFTDOvix##name##Field>());
#define OVIX_TEXT(member, n)
#define OVIX_CHAR(member)
#define OVIX_INT(member)
#define OVIX_DOUBLE(member)
#define OVIX_FIELD_END
#include "OvixFtdcUserApiFields.h"
#undef OVIX_FIELD_BEGIN
#undef OVIX_TEXT
#undef OVIX_CHAR
#undef OVIX_INT
#undef OVIX_DOUBLE
#undef OVIX_FIELD_END
    return all;
}

// A record as an application fills it: texts half full, every code set,
// numbers that differ from member to member.
void FillRecord(const CFieldDescriptor &descriptor, char *pRecord) {
    std::memset(pRecord, 0, descriptor.GetStructSize());
    for (int i = 0; i < descriptor.GetMemberCount(); i++) {
        const TFieldMember &member = descriptor.GetMember(i);
        char *pValue = pRecord + member.nStructOffset;
        if (member.nType == FT_STRING) {
            std::memset(pValue, 'a' + i % 26, (member.nSize + 1) / 2);
        } else if (member.nType == FT_DWORD) {
            const int nValue = 1000 + i;
            std::memcpy(pValue, &nValue, sizeof(nValue));
        } else if (member.nType == FT_REAL8) {
            const double dValue = 71230.5 + i;
            std::memcpy(pValue, &dValue, sizeof(dValue));
        }
    }
}

// The ratio of a conversion to a memcpy of the record, from rounds of the two
// taken in turn at every placement of the buffer pair, each figure the fastest
// of its rounds: neither a burst of other work on the shared machine nor an
// unlucky placement then slows one figure alone. prepare(buffers) puts the
// input into the first buffer; convert(buffers) reads it and writes the
// second, as the memcpy does.
template <class TPrepare, class TConvert>
void ReportRatioToMemcpy(benchmark::State &state, int nRecordSize, TPrepare prepare,
                         TConvert convert) {
    const int ROUNDS = 4;
    const int CALLS = 50000;
    double dMemcpy = DBL_MAX;
    double dConvert = DBL_MAX;
    for (int nPlacement = 0; nPlacement < CBufferPair::PLACEMENTS; nPlacement++) {
        CBufferPair buffers(nRecordSize, nPlacement);
        prepare(buffers);
        for (int i = 0; i < ROUNDS; i++) {
            dMemcpy = std::min(dMemcpy, MemcpyNanoseconds(buffers, nRecordSize, CALLS));
            dConvert = std::min(dConvert, NanosecondsPerCall(CALLS, [&] { convert(buffers); }));
        }
    }
    state.counters["memcpy_ns"] = dMemcpy;
    state.counters["x_memcpy"] = dConvert / dMemcpy;
}

// Times convert on the benchmark's own loop, then its ratio to a memcpy.
template <class TPrepare, class TConvert>
void MeasureConversion(benchmark::State &state, int nRecordSize, TPrepare prepare,
                       TConvert convert) {
    CBufferPair buffers(nRecordSize, 0);
    prepare(buffers);
    for (auto _ : state) {
        convert(buffers);
    }
    state.SetBytesProcessed(state.iterations() * nRecordSize);
    ReportRatioToMemcpy(state, nRecordSize, prepare, convert);
}

void BM_StructToStream(benchmark::State &state, const CFieldDescriptor *pDescriptor) {
    const int nRecordSize = pDescriptor->GetStructSize();
    const auto prepare = [&](CBufferPair &buffers) { FillRecord(*pDescriptor, buffers.First()); };
    const auto convert = [&](CBufferPair &buffers) {
        benchmark::DoNotOptimize(buffers.First());
        pDescriptor->StructToStream(buffers.First(), buffers.Second());
        benchmark::ClobberMemory();
    };
    MeasureConversion(state, nRecordSize, prepare, convert);
}

void BM_StreamToStruct(benchmark::State &state, const CFieldDescriptor *pDescriptor) {
    const int nRecordSize = pDescriptor->GetStructSize();
    std::vector<char> record(nRecordSize);
    FillRecord(*pDescriptor, record.data());
    const auto prepare = [&](CBufferPair &buffers) {
        pDescriptor->StructToStream(record.data(), buffers.First());
    };
    const auto convert = [&](CBufferPair &buffers) {
        benchmark::DoNotOptimize(buffers.First());
        pDescriptor->StreamToStruct(buffers.Second(), buffers.First(),
                                    pDescriptor->GetStreamSize());
        benchmark::ClobberMemory();
    };
    MeasureConversion(state, nRecordSize, prepare, convert);
}

// The console report, remembering each run's ratio to memcpy by direction.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    CRatioReporter() : ConsoleReporter(OO_Tabular) {}  // no colours: often read from a file

    struct TRatio {
        double dRatio;
        std::string sName;
    };

    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            const auto it = run.counters.find("x_memcpy");
            if (it == run.counters.end() || run.run_type != Run::RT_Iteration) {
                continue;
            }
            const std::string sName = run.benchmark_name();
            const bool bToStream = sName.rfind("BM_StructToStream", 0) == 0;
            (bToStream ? m_toStream : m_toStruct).push_back({it->second.value, sName});
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintSummary() {
        PrintDirection("record to field data", m_toStream);
        PrintDirection("field data to record", m_toStruct);
    }

private:
    static void PrintDirection(const char *pszDirection, std::vector<TRatio> ratios) {
        if (ratios.empty()) {
            return;
        }
        std::sort(ratios.begin(), ratios.end(),
                  [](const TRatio &a, const TRatio &b) { return a.dRatio < b.dRatio; });
        std::printf("%s, %zu records: worst %.2fx memcpy (%s), median %.2fx memcpy\n", pszDirection,
                    ratios.size(), ratios.back().dRatio, ratios.back().sName.c_str(),
                    ratios[ratios.size() / 2].dRatio);
    }

    std::vector<TRatio> m_toStream;
    std::vector<TRatio> m_toStruct;
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    for (const CFieldDescriptor *pDescriptor : AllDescriptors()) {
        const std::string sName = pDescriptor->GetFieldName();
        benchmark::RegisterBenchmark(("BM_StructToStream/" + sName).c_str(), BM_StructToStream,
                                     pDescriptor);
        benchmark::RegisterBenchmark(("BM_StreamToStruct/" + sName).c_str(), BM_StreamToStruct,
                                     pDescriptor);
    }
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary();
    benchmark::Shutdown();
    return 0;
}
