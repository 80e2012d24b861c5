#include "compressprotocol/compressutil.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

// Runs a codec into a buffer of the given capacity followed by guard bytes,
// and checks that the guard bytes stay untouched whatever the result.
int RunCodec(int (*pCodec)(const unsigned char *, unsigned int, unsigned char *, unsigned int *),
             const Bytes &in, unsigned int nCapacity, Bytes *pOut) {
    const unsigned int GUARD = 32;
    Bytes buffer(nCapacity + GUARD, 0xA5);
    unsigned int nLength = nCapacity;
    const int nResult =
        pCodec(in.data(), static_cast<unsigned int>(in.size()), buffer.data(), &nLength);
    for (unsigned int i = nCapacity; i < buffer.size(); i++) {
        EXPECT_EQ(0xA5, buffer[i]) << "written past the capacity at " << i;
    }
    EXPECT_LE(nLength, nCapacity);
    pOut->assign(buffer.begin(), buffer.begin() + nLength);
    return nResult;
}

Bytes Encode(const Bytes &in) {
    Bytes out;
    EXPECT_EQ(0, RunCodec(Compress, in, static_cast<unsigned int>(in.size() * 2), &out));
    return out;
}

Bytes Decode(const Bytes &in, unsigned int nCapacity) {
    Bytes out;
    EXPECT_EQ(0, RunCodec(Decompress, in, nCapacity, &out));
    return out;
}

}  // namespace

TEST(CompressUtil, EncodesZeroRunsAndEscapesTokenBytes) {
    const struct {
        Bytes plain;
        Bytes encoded;
    } cases[] = {
        {{}, {}},
        {{0x00}, {0xE1}},
        {Bytes(15, 0), {0xEF}},
        {Bytes(16, 0), {0xEF, 0xE1}},
        {Bytes(31, 0), {0xEF, 0xEF, 0xE1}},
        {{0xE5}, {0xE0, 0xE5}},
        {{0xE0, 0xEF}, {0xE0, 0xE0, 0xE0, 0xEF}},
        {{0xDF, 0xF0, 0xFF, 0x01}, {0xDF, 0xF0, 0xFF, 0x01}},
        {{'0', '0', '0', '1', 0, 0, 0, 0, 0, 0, 0}, {'0', '0', '0', '1', 0xE7}},
        {{0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0xE3}, {0x3F, 0xF0, 0xE6, 0xE0, 0xE3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.plain));
        EXPECT_EQ(c.encoded, Encode(c.plain));
        EXPECT_EQ(c.plain, Decode(c.encoded, static_cast<unsigned int>(c.plain.size())));
    }
}

TEST(CompressUtil, RoundTripsArbitraryBytes) {
    std::mt19937 random(7);
    for (int n = 0; n < 2000; n++) {
        Bytes plain(random() % 600);
        for (unsigned char &b : plain) {
            const unsigned int r = random() % 8;
            b = r < 4   ? 0
                : r < 6 ? static_cast<unsigned char>(0xE0 + random() % 16)
                        : static_cast<unsigned char>(random());
        }
        const Bytes encoded = Encode(plain);
        ASSERT_LE(encoded.size(), plain.size() * 2);
        ASSERT_EQ(plain, Decode(encoded, static_cast<unsigned int>(plain.size())));
    }
}

TEST(CompressUtil, RefusesOutputBeyondTheCapacity) {
    Bytes out;
    // Exactly at the capacity succeeds, one byte short fails.
    EXPECT_EQ(0, RunCodec(Decompress, {0xEF, 0x41}, 16, &out));
    EXPECT_EQ(-1, RunCodec(Decompress, {0xEF, 0x41}, 15, &out));
    EXPECT_EQ(-1, RunCodec(Decompress, {0xE0, 0xE5}, 0, &out));
    EXPECT_EQ(0, RunCodec(Compress, {0xE5}, 2, &out));
    EXPECT_EQ(-1, RunCodec(Compress, {0xE5}, 1, &out));
    EXPECT_EQ(-1, RunCodec(Compress, {1, 2, 3}, 2, &out));
    EXPECT_EQ(0, RunCodec(Compress, Bytes(15, 0), 1, &out));
}

TEST(CompressUtil, RefusesInputEndingInAnEscape) {
    Bytes out;
    EXPECT_EQ(-1, RunCodec(Decompress, {0x41, 0xE0}, 100, &out));
    EXPECT_EQ(-1, RunCodec(Decompress, {0xE0}, 100, &out));
}

TEST(CompressUtil, DecompressStaysInBoundsForAnyInput) {
    std::mt19937 random(11);
    for (int n = 0; n < 20000; n++) {
        Bytes in(random() % 40);
        for (unsigned char &b : in) {
            b = static_cast<unsigned char>(random() % 2 ? 0xE0 + random() % 16 : random());
        }
        Bytes out;
        const int nResult = RunCodec(Decompress, in, random() % 64, &out);
        ASSERT_TRUE(nResult == 0 || nResult == -1);
    }
}
