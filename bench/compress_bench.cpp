// The zero-run codec on the bytes of a typical encoded order package (FTDC
// header, one field frame, the 270-byte order record: mostly NUL padding),
// each beside a memcpy of the same number of bytes measured in the same run
// (x_memcpy: the ratio). Rates are of the decoded bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "baseline.h"
#include "benchrecords.h"
#include "compressprotocol/compressutil.h"
#include "ftdcprotocol/ftdcpackage.h"
#include "ftdcprotocol/ftdfields.h"

namespace {

std::vector<unsigned char> OrderPackageBytes() {
    CFtdcPackage package;
    package.Allocate(4000, 1000);
    package.PreparePackage(0x5020, 'L', 1);
    package.SetRequestId(42);
    const CFTDOvixInputOrderField order = MakeOrder();
    package.AddField(DescriptorOf<CFTDOvixInputOrderField>(), &order);
    package.MakePackage();
    const unsigned char *p = reinterpret_cast<const unsigned char *>(package.Data());
    return std::vector<unsigned char>(p, p + package.Length());
}

void BM_Compress(benchmark::State &state) {
    const std::vector<unsigned char> plain = OrderPackageBytes();
    std::vector<unsigned char> out(plain.size() * 2);
    unsigned int nLength = 0;
    {
        CVersusBaseline versus(state, MemcpyNanoseconds(plain.size()));
        for (auto _ : state) {
            nLength = static_cast<unsigned int>(out.size());
            Compress(plain.data(), static_cast<unsigned int>(plain.size()), out.data(), &nLength);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain.size()));
    state.counters["bytes"] = static_cast<double>(plain.size());
    state.counters["encoded/plain"] = static_cast<double>(nLength) / plain.size();
}

void BM_Decompress(benchmark::State &state) {
    const std::vector<unsigned char> plain = OrderPackageBytes();
    std::vector<unsigned char> encoded(plain.size() * 2);
    unsigned int nEncoded = static_cast<unsigned int>(encoded.size());
    if (Compress(plain.data(), static_cast<unsigned int>(plain.size()), encoded.data(),
                 &nEncoded) != 0) {
        state.SkipWithError("Compress failed");
        return;
    }
    // The compression layer decodes into its 8192-byte work package.
    std::vector<unsigned char> out(8192);
    {
        CVersusBaseline versus(state, MemcpyNanoseconds(plain.size()));
        for (auto _ : state) {
            unsigned int nLength = static_cast<unsigned int>(out.size());
            Decompress(encoded.data(), nEncoded, out.data(), &nLength);
            benchmark::DoNotOptimize(out.data());
        }
    }
    unsigned int nLength = static_cast<unsigned int>(out.size());
    if (Decompress(encoded.data(), nEncoded, out.data(), &nLength) != 0 ||
        nLength != plain.size() || std::memcmp(out.data(), plain.data(), nLength) != 0) {
        state.SkipWithError("round trip failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain.size()));
}

}  // namespace

BENCHMARK(BM_Compress);
BENCHMARK(BM_Decompress);
