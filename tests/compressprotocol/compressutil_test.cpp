#include "compressprotocol/compressutil.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/osprobe.h"

namespace {

typedef std::vector<unsigned char> Bytes;
typedef int (*TCodec)(const unsigned char *, unsigned int, unsigned char *, unsigned int *);

// Runs a codec into a buffer of the given capacity followed by guard bytes,
// and checks that the guard bytes stay untouched whatever the result.
int RunCodec(TCodec pCodec, const Bytes &in, unsigned int nCapacity, Bytes *pOut) {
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

// The grammar read one token at a time, without any of the codec's shortcuts:
// false when the input ends inside an escape.
bool ReferenceDecode(const Bytes &in, Bytes *pOut) {
    pOut->clear();
    for (size_t i = 0; i < in.size(); i++) {
        if (in[i] == 0xE0) {
            if (++i == in.size()) {
                return false;
            }
            pOut->push_back(in[i]);
        } else if ((in[i] & 0xF0) == 0xE0) {
            pOut->insert(pOut->end(), in[i] & 0x0F, 0);
        } else {
            pOut->push_back(in[i]);
        }
    }
    return true;
}

// The encoder's output defined one byte at a time: the longest zero run of
// at most 15 bytes, an escape for E0..EF, any other byte as itself.
Bytes ReferenceEncode(const Bytes &plain) {
    Bytes out;
    for (size_t i = 0; i < plain.size();) {
        if (plain[i] == 0) {
            size_t nRun = 0;
            while (nRun < 15 && i + nRun < plain.size() && plain[i + nRun] == 0) {
                nRun++;
            }
            out.push_back(static_cast<unsigned char>(0xE0 + nRun));
            i += nRun;
            continue;
        }
        if ((plain[i] & 0xF0) == 0xE0) {
            out.push_back(0xE0);
        }
        out.push_back(plain[i++]);
    }
    return out;
}

// Bytes in which zero runs of every length, the bytes E0..EF and other bytes
// all come up often, with runs of plain bytes long enough for bulk copies.
Bytes RandomPlain(std::mt19937 &random, size_t nLength) {
    Bytes plain(nLength);
    for (size_t i = 0; i < plain.size();) {
        const unsigned int nKind = random() % 4;
        size_t nRun = 1 + random() % 20;
        for (; nRun > 0 && i < plain.size(); nRun--, i++) {
            plain[i] = nKind == 0   ? 0
                       : nKind == 1 ? static_cast<unsigned char>(0xE0 + random() % 16)
                                    : static_cast<unsigned char>(random());
        }
    }
    return plain;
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
        // A text with its NUL padding, the run ending at the end of the input.
        {{'0', '0', '0', '1', 0, 0, 0, 0, 0, 0, 0}, {'0', '0', '0', '1', 0xE7}},
        {{0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0xE3}, {0x3F, 0xF0, 0xE6, 0xE0, 0xE3}},
        // Plain bytes long enough for a bulk copy, broken by a zero and a token byte.
        {{'S', 'H', 'F', 'E', 'c', 'u', '2', '6', '0',  '1', 0,
          'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0xEA, 'x'},
         {'S', 'H', 'F', 'E', 'c', 'u', '2', '6', '0',  '1',  0xE1,
          'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0xE0, 0xEA, 'x'}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.plain));
        EXPECT_EQ(c.encoded, Encode(c.plain));
        EXPECT_EQ(c.plain, Decode(c.encoded, static_cast<unsigned int>(c.plain.size())));
    }
}

TEST(CompressUtil, DecodesRawZeroBytes) {
    // The encoder never writes 00 itself, but the grammar lets it stand for itself.
    EXPECT_EQ(Bytes({0, 'a', 0, 0, 0}), Decode({0x00, 'a', 0x00, 0xE2}, 5));
}

// Exactly the needed capacity succeeds and one byte less fails, in both
// directions, for inputs that reach every block size of the codec.
TEST(CompressUtil, RoundTripsAtExactCapacity) {
    std::mt19937 random(7);
    for (int n = 0; n < 2000; n++) {
        const Bytes plain = RandomPlain(random, random() % 600);
        const Bytes encoded = Encode(plain);
        ASSERT_LE(encoded.size(), plain.size() * 2);
        const unsigned int nEncoded = static_cast<unsigned int>(encoded.size());
        const unsigned int nPlain = static_cast<unsigned int>(plain.size());
        Bytes out;
        ASSERT_EQ(0, RunCodec(Compress, plain, nEncoded, &out));
        ASSERT_EQ(encoded, out);
        ASSERT_EQ(0, RunCodec(Decompress, encoded, nPlain, &out));
        ASSERT_EQ(plain, out);
        if (!plain.empty()) {
            ASSERT_EQ(-1, RunCodec(Compress, plain, nEncoded - 1, &out));
            ASSERT_EQ(-1, RunCodec(Decompress, encoded, nPlain - 1, &out));
        }
    }
}

TEST(CompressUtil, RefusesOutputBeyondTheCapacity) {
    const struct {
        TCodec pCodec;
        Bytes in;
        unsigned int nCapacity;
        int nResult;
    } cases[] = {
        {Decompress, {0xEF, 0x41}, 16, 0},
        {Decompress, {0xEF, 0x41}, 15, -1},
        {Decompress, {0xEF, 0xEF, 0xEF}, 44, -1},
        {Decompress, {0xE0, 0xE5}, 0, -1},
        {Decompress, {0x41}, 0, -1},
        {Compress, {0xE5}, 2, 0},
        {Compress, {0xE5}, 1, -1},
        {Compress, {1, 2, 3}, 2, -1},
        {Compress, Bytes(15, 0), 1, 0},
        {Compress, Bytes(16, 0), 1, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.in) + " into " + std::to_string(c.nCapacity));
        Bytes out;
        EXPECT_EQ(c.nResult, RunCodec(c.pCodec, c.in, c.nCapacity, &out));
    }
}

TEST(CompressUtil, RefusesInputEndingInAnEscape) {
    Bytes out;
    EXPECT_EQ(-1, RunCodec(Decompress, {0xE0}, 100, &out));
    EXPECT_EQ(-1, RunCodec(Decompress, {0x41, 0xE0}, 100, &out));
    // Behind a long literal run, where the codec copies in bulk.
    Bytes in(40, 'a');
    in.push_back(0xE0);
    EXPECT_EQ(-1, RunCodec(Decompress, in, 1000, &out));
}

// Random bytes, and mutated encodings, into random capacities: the result is
// what the grammar says, and nothing lands past the capacity.
TEST(CompressUtil, DecompressMatchesTheGrammarForAnyInput) {
    std::mt19937 random(11);
    for (int n = 0; n < 20000; n++) {
        Bytes in;
        if (n % 2 == 0) {
            in.resize(random() % 80);
            for (unsigned char &b : in) {
                b = static_cast<unsigned char>(random() % 2 ? 0xE0 + random() % 16 : random());
            }
        } else {
            in = Encode(RandomPlain(random, random() % 200));
            if (!in.empty()) {
                in[random() % in.size()] = static_cast<unsigned char>(random());
                in.resize(in.size() - random() % 2);
            }
        }
        Bytes expected;
        const bool bWellFormed = ReferenceDecode(in, &expected);
        const unsigned int nCapacity = static_cast<unsigned int>(random() % 400);
        Bytes out;
        const int nResult = RunCodec(Decompress, in, nCapacity, &out);
        if (bWellFormed && expected.size() <= nCapacity) {
            ASSERT_EQ(0, nResult);
            ASSERT_EQ(expected, out);
        } else {
            ASSERT_EQ(-1, nResult);
        }
    }
}

TEST(CompressUtil, CompressFitsOrRefusesForAnyCapacity) {
    std::mt19937 random(13);
    for (int n = 0; n < 5000; n++) {
        const Bytes plain = RandomPlain(random, random() % 200);
        const Bytes encoded = Encode(plain);
        ASSERT_EQ(ReferenceEncode(plain), encoded);
        const unsigned int nCapacity = static_cast<unsigned int>(random() % 400);
        Bytes out;
        const int nResult = RunCodec(Compress, plain, nCapacity, &out);
        if (encoded.size() <= nCapacity) {
            ASSERT_EQ(0, nResult);
            ASSERT_EQ(encoded, out);
        } else {
            ASSERT_EQ(-1, nResult);
        }
    }
}

TEST(CompressUtil, NullOutputIsADesignError) {
    const unsigned char in[1] = {0x41};
    unsigned int nLength = 10;
    // The report goes to standard output; the death test watches standard error.
    EXPECT_DEATH((OsStandardOutputToError(), Compress(in, 1, nullptr, &nLength)),
                 "DesignError:NULL != outputBuffer");
    EXPECT_DEATH((OsStandardOutputToError(), Decompress(in, 1, nullptr, &nLength)),
                 "DesignError:NULL != outputBuffer");
}
