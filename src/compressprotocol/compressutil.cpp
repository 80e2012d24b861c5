#include "compressprotocol/compressutil.h"

#include <cstdint>
#include <cstring>

#include "utility/fatalerror.h"

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

// Both routines work in blocks: from the room left in the output they derive
// how many input bytes can be handled without any further capacity check
// (each input byte encodes to at most 2 bytes, each encoded byte decodes to at
// most 15), and only the last few bytes of a tight output go token by token
// with exact checks. Inside a block, literal runs move eight bytes at a time.

namespace {

const unsigned char ESCAPE = 0xE0;
const unsigned int MAX_ZERO_RUN = 15;
// A zero run is decoded as one fixed 16-byte store where the room allows it.
const unsigned int ZERO_STORE = 16;

const uint64_t ONES = 0x0101010101010101ull;
const uint64_t HIGH_BITS = 0x8080808080808080ull;
const uint64_t HIGH_NIBBLES = 0xF0F0F0F0F0F0F0F0ull;
const uint64_t TOKEN_NIBBLES = 0xE0E0E0E0E0E0E0E0ull;

inline bool IsTokenByte(unsigned char c) {
    return (c & 0xF0) == ESCAPE;
}

inline unsigned int Min(unsigned int a, unsigned int b) {
    return a < b ? a : b;
}

inline uint64_t Load8(const unsigned char *p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

inline void Store8(unsigned char *p, uint64_t v) {
    std::memcpy(p, &v, sizeof(v));
}

#if (defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) || defined(_MSC_VER)

// The high bit of a byte is set when that byte of v is zero. Only the lowest
// set bit is exact (a borrow can flag a byte above a zero byte), which is all
// the scans below use: on a little-endian machine it is the first byte in
// memory.
inline uint64_t ZeroByteMask(uint64_t v) {
    return (v - ONES) & ~v & HIGH_BITS;
}

inline unsigned int FirstFlaggedByte(uint64_t nMask) {
    if (nMask == 0) {
        return 8;
    }
#if defined(_MSC_VER) && !defined(__clang__)
    unsigned long nBit;
    if (!_BitScanForward(&nBit, static_cast<unsigned long>(nMask))) {
        _BitScanForward(&nBit, static_cast<unsigned long>(nMask >> 32));
        nBit += 32;
    }
    return static_cast<unsigned int>(nBit >> 3);
#else
    return static_cast<unsigned int>(__builtin_ctzll(nMask)) >> 3;
#endif
}

// How many of the eight bytes at p, from the first, are zero.
inline unsigned int ZeroPrefix(const unsigned char *p) {
    return FirstFlaggedByte(Load8(p));
}

// How many of the eight bytes at p, from the first, lie outside E0..EF.
inline unsigned int LiteralPrefix(const unsigned char *p) {
    return FirstFlaggedByte(ZeroByteMask((Load8(p) & HIGH_NIBBLES) ^ TOKEN_NIBBLES));
}

// How many of the eight bytes at p, from the first, are neither 00 nor E0..EF.
inline unsigned int PlainPrefix(const unsigned char *p) {
    const uint64_t v = Load8(p);
    return FirstFlaggedByte(ZeroByteMask(v) | ZeroByteMask((v & HIGH_NIBBLES) ^ TOKEN_NIBBLES));
}

#else

inline unsigned int ZeroPrefix(const unsigned char *p) {
    unsigned int n = 0;
    while (n < 8 && p[n] == 0) {
        n++;
    }
    return n;
}

inline unsigned int LiteralPrefix(const unsigned char *p) {
    unsigned int n = 0;
    while (n < 8 && !IsTokenByte(p[n])) {
        n++;
    }
    return n;
}

inline unsigned int PlainPrefix(const unsigned char *p) {
    unsigned int n = 0;
    while (n < 8 && p[n] != 0 && !IsTokenByte(p[n])) {
        n++;
    }
    return n;
}

#endif

// The length of the zero run at p (p[0] is zero), at most 15 and at most the
// nAvailable input bytes from p.
inline unsigned int ZeroRun(const unsigned char *p, unsigned int nAvailable) {
    if (nAvailable >= 16) {
        unsigned int n = ZeroPrefix(p);
        if (n == 8) {
            n += ZeroPrefix(p + 8);
        }
        return Min(n, MAX_ZERO_RUN);
    }
    const unsigned int nMax = Min(nAvailable, MAX_ZERO_RUN);
    unsigned int n = 1;
    while (n < nMax && p[n] == 0) {
        n++;
    }
    return n;
}

int Refuse(unsigned int *pOutLength, unsigned int nWritten) {
    *pOutLength = nWritten;
    return -1;
}

}  // namespace

int Compress(const unsigned char *pIn, unsigned int nInLength, unsigned char *pOut,
             unsigned int *pOutLength) {
    if (pOut == nullptr || pOutLength == nullptr) {
        DESIGN_ERROR("NULL != outputBuffer");
    }
    const unsigned int nCapacity = *pOutLength;
    unsigned int i = 0;
    unsigned int o = 0;
    while (i < nInLength) {
        const unsigned int nBlock = Min(nInLength - i, (nCapacity - o) / 2);
        if (nBlock == 0) {
            // At most one byte of room: only a one-byte token still fits.
            const unsigned char c = pIn[i];
            if (o == nCapacity || IsTokenByte(c)) {
                return Refuse(pOutLength, o);
            }
            const unsigned int nRun = c == 0 ? ZeroRun(pIn + i, nInLength - i) : 1;
            pOut[o++] = c == 0 ? static_cast<unsigned char>(ESCAPE | nRun) : c;
            i += nRun;
            continue;
        }
        // Room for 2 bytes per input byte up to nEnd. A zero run may reach past
        // nEnd: it still writes one byte.
        const unsigned int nEnd = i + nBlock;
        while (i < nEnd) {
            const unsigned char c = pIn[i];
            if (c == 0) {
                const unsigned int nRun = ZeroRun(pIn + i, nInLength - i);
                pOut[o++] = static_cast<unsigned char>(ESCAPE | nRun);
                i += nRun;
            } else if (IsTokenByte(c)) {
                pOut[o] = ESCAPE;
                pOut[o + 1] = c;
                o += 2;
                i++;
            } else if (nEnd - i >= 8) {
                // Copy eight bytes, keep the plain ones: the rest is overwritten.
                const unsigned int n = PlainPrefix(pIn + i);
                Store8(pOut + o, Load8(pIn + i));
                o += n;
                i += n;
            } else {
                pOut[o++] = c;
                i++;
            }
        }
    }
    *pOutLength = o;
    return 0;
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
        const unsigned int nRoom = nCapacity - o;
        if (nRoom < ZERO_STORE) {
            // The last bytes of the output: each token is checked exactly.
            const unsigned char c = pIn[i];
            if (c == ESCAPE) {
                if (nInLength - i < 2 || nRoom == 0) {
                    return Refuse(pOutLength, o);
                }
                pOut[o++] = pIn[i + 1];
                i += 2;
            } else if (IsTokenByte(c)) {
                const unsigned int nRun = c & 0x0F;
                if (nRun > nRoom) {
                    return Refuse(pOutLength, o);
                }
                std::memset(pOut + o, 0, nRun);
                o += nRun;
                i++;
            } else {
                if (nRoom == 0) {
                    return Refuse(pOutLength, o);
                }
                pOut[o++] = c;
                i++;
            }
            continue;
        }
        // Room for 15 bytes per input byte up to nEnd, plus one: every token
        // started before nEnd finds at least the 16 bytes of a zero store.
        const unsigned int nEnd = i + Min(nInLength - i, (nRoom - 1) / MAX_ZERO_RUN);
        while (i < nEnd) {
            const unsigned char c = pIn[i];
            if (!IsTokenByte(c)) {
                if (nEnd - i >= 8) {
                    const unsigned int n = LiteralPrefix(pIn + i);
                    Store8(pOut + o, Load8(pIn + i));
                    o += n;
                    i += n;
                } else {
                    pOut[o++] = c;
                    i++;
                }
            } else if (c != ESCAPE) {
                std::memset(pOut + o, 0, ZERO_STORE);
                o += c & 0x0F;
                i++;
            } else {
                if (nInLength - i < 2) {
                    return Refuse(pOutLength, o);
                }
                pOut[o++] = pIn[i + 1];
                i += 2;
            }
        }
    }
    *pOutLength = o;
    return 0;
}
