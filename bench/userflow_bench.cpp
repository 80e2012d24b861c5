// The topic count file's save, paid for every package received: Append on a
// CUserFlow (one store into the file's mapping: the last digit, or a word of
// digits at a carry). The same save as a positioned write, the fallback when
// the file cannot be mapped, runs beside it, and both report x_memcpy against
// a 17-byte memcpy measured in the same run. items/s is appends (packages)
// per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "baseline.h"
#include "ovixuserapi/userflow.h"
#include "platform/osfile.h"
#include "platform/osprocess.h"
#include "utility/convertpath.h"

namespace {

// A directory of its own for one benchmark, removed afterwards.
class CBenchDirectory {
public:
    explicit CBenchDirectory(const char *pszName)
        : m_dir(std::filesystem::temp_directory_path() /
                (std::string(pszName) + "." + std::to_string(OsProcessId()))) {
        std::filesystem::create_directories(m_dir);
        m_path = m_dir.string() + "/";
    }
    ~CBenchDirectory() {
        std::error_code error;
        std::filesystem::remove_all(m_dir, error);
    }
    const std::string &Path() const { return m_path; }

private:
    std::filesystem::path m_dir;
    std::string m_path;
};

const char PACKAGE[120] = {};

void BM_UserFlowAppend(benchmark::State &state) {
    CBenchDirectory dir("userflow_bench");
    CUserFlow flow("Private", dir.Path().c_str(), false);
    const double dBaseline = MemcpyNanoseconds(CUserFlow::LINE_LENGTH);
    {
        CVersusBaseline versus(state, dBaseline);
        for (auto _ : state) {
            benchmark::DoNotOptimize(flow.Append(PACKAGE, sizeof(PACKAGE)));
        }
    }
    state.SetItemsProcessed(state.iterations());
    if (flow.GetCount() != static_cast<int>(state.iterations())) {
        state.SkipWithError("count does not match the appends");
    }
}
BENCHMARK(BM_UserFlowAppend);

void BM_PositionedWriteSave(benchmark::State &state) {
    CBenchDirectory dir("userflow_bench_pwrite");
    FILE *pFile = OpenConvertedFile((dir.Path() + "Private.con").c_str(), "w+b");
    if (pFile == nullptr) {
        state.SkipWithError("cannot create the file");
        return;
    }
    const double dBaseline = MemcpyNanoseconds(CUserFlow::LINE_LENGTH);
    int nCount = 0;
    {
        CVersusBaseline versus(state, dBaseline);
        for (auto _ : state) {
            char szLine[32];
            const int nLength = std::snprintf(szLine, sizeof(szLine), "%5d,%10d\n", 0, ++nCount);
            benchmark::DoNotOptimize(OsWriteFileAt(pFile, 0, szLine, nLength));
        }
    }
    state.SetItemsProcessed(state.iterations());
    std::fclose(pFile);
}
BENCHMARK(BM_PositionedWriteSave);

}  // namespace
