// Record <-> field data conversion of every record of the catalogue, in both
// directions, each beside a memcpy of the same record measured in the same run
// (x_memcpy: the ratio). The run ends with the worst and the median ratio of
// each direction over all records.
#include <benchmark/benchmark.h>

#include <algorithm>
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
std::vector<char> FilledRecord(const CFieldDescriptor &descriptor) {
    std::vector<char> record(descriptor.GetStructSize(), 0);
    for (int i = 0; i < descriptor.GetMemberCount(); i++) {
        const TFieldMember &member = descriptor.GetMember(i);
        char *pValue = record.data() + member.nStructOffset;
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
    return record;
}

void BM_StructToStream(benchmark::State &state, const CFieldDescriptor *pDescriptor) {
    const std::vector<char> record = FilledRecord(*pDescriptor);
    std::vector<char> stream(pDescriptor->GetStreamSize());
    CVersusBaseline versus(state, MemcpyNanoseconds(record.size()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(record.data());
        pDescriptor->StructToStream(record.data(), stream.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * record.size());
}

void BM_StreamToStruct(benchmark::State &state, const CFieldDescriptor *pDescriptor) {
    std::vector<char> record = FilledRecord(*pDescriptor);
    std::vector<char> stream(pDescriptor->GetStreamSize());
    pDescriptor->StructToStream(record.data(), stream.data());
    CVersusBaseline versus(state, MemcpyNanoseconds(record.size()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(stream.data());
        pDescriptor->StreamToStruct(record.data(), stream.data(), pDescriptor->GetStreamSize());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * record.size());
}

// The console report, remembering each run's ratio to memcpy by direction.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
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
        std::printf("%s, %zu records: worst %.2fx memcpy (%s), median %.2fx memcpy\n",
                    pszDirection, ratios.size(), ratios.back().dRatio,
                    ratios.back().sName.c_str(), ratios[ratios.size() / 2].dRatio);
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
