/*
 * Encodes and decodes byte strings in which runs of zeros shrink to one token. Compress picks one
 * of two instances of the same encoder, with or without room checks, by comparing capacity and
 * input length once. Decompress walks the tokens and checks the room for each of them. On failure
 * both report how many bytes they had produced by then.
 */
#include "compressprotocol/compressutil.h"

#include <cstdint>
#include <cstring>

#include "utility/fatalerror.h"

static const unsigned char ESCAPE = 0xE0;
static const unsigned int MAX_ZERO_RUN = 15;

static inline bool IsTokenByte(unsigned char c) { return (c & 0xF0) == ESCAPE; }

// The length of the zero run at p (p[0] is 0), at most nMax bytes: eight
// at a time while they are all zero.
static inline unsigned int ZeroRunLength(const unsigned char *p, unsigned int nMax) {
    unsigned int nRun = 1;
    // The eight-byte read needs eight bytes of input left. With 11 zeros left it covers 8 and the
    // loop below counts the other 3.
    if (nMax >= 8) {
        uint64_t nWord;
        std::memcpy(&nWord, p, sizeof(nWord));
        if (nWord == 0) {
            nRun = 8;
        }
    }
    while (nRun < nMax && p[nRun] == 0) {
        nRun++;
    }
    return nRun;
}

// bChecked: the room left is checked before every token; without, the caller
// has made sure of twice the input length.
template <bool bChecked>
static int Encode(const unsigned char *pIn, unsigned int nInLength, unsigned char *pOut,
                  unsigned int *pOutLength) {
    const unsigned int nCapacity = *pOutLength;
    unsigned int i = 0;
    unsigned int o = 0;
    while (i < nInLength) {
        const unsigned char c = pIn[i];
        // The offset stays at or below the capacity, so this unsigned difference cannot wrap.
        if (bChecked && nCapacity - o < (IsTokenByte(c) ? 2u : 1u)) {
            *pOutLength = o;
            return -1;
        }
        if (c == 0) {
            const unsigned int nLeft = nInLength - i;
            const unsigned int nRun =
                ZeroRunLength(pIn + i, nLeft < MAX_ZERO_RUN ? nLeft : MAX_ZERO_RUN);
            // The run is 1 to 15, so the token is E1 to EF and cannot be mistaken for the escape.
            // Twenty zeros become EF E5.
            pOut[o++] = static_cast<unsigned char>(ESCAPE | nRun);
            i += nRun;
        } else if (IsTokenByte(c)) {
            // A literal E5 would read as five zeros, so it is written as E0 E5.
            pOut[o++] = ESCAPE;
            pOut[o++] = c;
            i++;
        } else {
            pOut[o++] = c;
            i++;
        }
    }
    *pOutLength = o;
    return 0;
}

int Compress(const unsigned char *pIn, unsigned int nInLength, unsigned char *pOut,
             unsigned int *pOutLength) {
    if (pOut == nullptr || pOutLength == nullptr) {
        DESIGN_ERROR("NULL != outputBuffer");
    }
    // Every byte encodes to at most two.
    const bool bAlwaysFits = *pOutLength / 2 >= nInLength;
    // Halving the capacity avoids the overflow that doubling the input length could cause. A
    // capacity of 8192 takes the unchecked path for inputs up to 4096 bytes.
    return bAlwaysFits ? Encode<false>(pIn, nInLength, pOut, pOutLength)
                       : Encode<true>(pIn, nInLength, pOut, pOutLength);
}

int Decompress(const unsigned char *pIn, unsigned int nInLength, unsigned char *pOut,
               unsigned int *pOutLength) {
    if (pOut == nullptr || pOutLength == nullptr) {
        DESIGN_ERROR("NULL != outputBuffer");
    }
    const unsigned int nCapacity = *pOutLength;
    unsigned int i = 0;
    unsigned int o = 0;
    while (i < nInLength) {
        const unsigned char c = pIn[i];
        if (c == ESCAPE) {
            // The escape needs its literal byte in the input as well as one byte of room in the
            // output.
            if (i + 1 >= nInLength || o >= nCapacity) {
                *pOutLength = o;
                return -1;
            }
            pOut[o++] = pIn[i + 1];
            i += 2;
        } else if (IsTokenByte(c)) {
            const unsigned int nRun = c & 0x0F;
            if (nCapacity - o >= 16) {
                // Clearing a fixed 16 bytes is cheaper than a variable run.
                std::memset(pOut + o, 0, 16);
            } else if (nCapacity - o >= nRun) {
                std::memset(pOut + o, 0, nRun);
            } else {
                *pOutLength = o;
                return -1;
            }
            // Only the run counts as output. E3 may clear 16 bytes but advances by 3, and later
            // tokens overwrite the rest, so bytes past the returned length may have been changed.
            o += nRun;
            i++;
        } else {
            if (o >= nCapacity) {
                *pOutLength = o;
                return -1;
            }
            pOut[o++] = c;
            i++;
        }
    }
    *pOutLength = o;
    return 0;
}
