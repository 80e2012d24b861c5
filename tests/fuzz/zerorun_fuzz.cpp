// The zero-run codec: Decompress against a decoder written from the token
// table, over outputs of every capacity (nothing is written past it; a
// result that does not fit is -1), and Decompress(Compress(x)) == x with the
// encoded form at most twice as long. The first two input bytes give the
// capacity, the rest is the data.
#include <algorithm>
#include <memory>
#include <vector>

#include "compressprotocol/compressutil.h"
#include "fuzztarget.h"

namespace {

// The tokens: E0 b is b; E1 to EF are 1 to 15 zeros; any other byte is
// itself. False when the input ends inside an E0 escape.
bool ReferenceDecode(const uint8_t *pIn, size_t nLength, std::vector<uint8_t> *pOut) {
    for (size_t i = 0; i < nLength; i++) {
        const uint8_t c = pIn[i];
        if (c == 0xE0) {
            if (i + 1 == nLength) {
                return false;
            }
            pOut->push_back(pIn[++i]);
        } else if (c > 0xE0 && c <= 0xEF) {
            pOut->insert(pOut->end(), c - 0xE0u, 0);
        } else {
            pOut->push_back(c);
        }
    }
    return true;
}

// A buffer of exactly nCapacity bytes, so that the sanitizer sees any write
// past it.
std::unique_ptr<uint8_t[]> Buffer(unsigned int nCapacity) {
    return std::unique_ptr<uint8_t[]>(new uint8_t[nCapacity]);
}

void CheckDecompress(const uint8_t *pIn, unsigned int nLength, unsigned int nCapacity) {
    std::vector<uint8_t> expected;
    const bool bWhole = ReferenceDecode(pIn, nLength, &expected);
    std::unique_ptr<uint8_t[]> pOut = Buffer(nCapacity);
    unsigned int nOutLength = nCapacity;
    const int nResult = Decompress(pIn, nLength, pOut.get(), &nOutLength);
    if (!bWhole || expected.size() > nCapacity) {
        FUZZ_CHECK(nResult == -1);
        return;
    }
    FUZZ_CHECK(nResult == 0);
    FUZZ_CHECK(nOutLength == expected.size());
    FUZZ_CHECK(std::equal(expected.begin(), expected.end(), pOut.get()));
}

void CheckRoundTrip(const uint8_t *pIn, unsigned int nLength, unsigned int nCapacity) {
    const unsigned int nBound = 2 * nLength;
    std::unique_ptr<uint8_t[]> pEncoded = Buffer(nBound);
    unsigned int nEncoded = nBound;
    FUZZ_CHECK(Compress(pIn, nLength, pEncoded.get(), &nEncoded) == 0);
    FUZZ_CHECK(nEncoded <= nBound);
    std::unique_ptr<uint8_t[]> pDecoded = Buffer(nLength);
    unsigned int nDecoded = nLength;
    FUZZ_CHECK(Decompress(pEncoded.get(), nEncoded, pDecoded.get(), &nDecoded) == 0);
    FUZZ_CHECK(nDecoded == nLength);
    FUZZ_CHECK(std::equal(pIn, pIn + nLength, pDecoded.get()));

    // Into a smaller output: all of it, or -1 when the encoded form is longer.
    std::unique_ptr<uint8_t[]> pSmall = Buffer(nCapacity);
    unsigned int nSmall = nCapacity;
    const int nResult = Compress(pIn, nLength, pSmall.get(), &nSmall);
    FUZZ_CHECK(nResult == (nEncoded <= nCapacity ? 0 : -1));
    if (nResult == 0) {
        FUZZ_CHECK(nSmall == nEncoded);
        FUZZ_CHECK(std::equal(pEncoded.get(), pEncoded.get() + nEncoded, pSmall.get()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize) {
    if (nSize < 2) {
        return 0;
    }
    const unsigned int nCapacity = static_cast<unsigned int>(pData[0]) << 8 | pData[1];
    const unsigned int nLength = static_cast<unsigned int>(nSize - 2);
    CheckDecompress(pData + 2, nLength, nCapacity);
    CheckRoundTrip(pData + 2, nLength, nCapacity);
    return 0;
}
