// Loads and stores of big-endian (network order) numbers at any byte address.
// Every codec of the wire formats goes through these; none aligns or casts.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(_MSC_VER)
#include <stdlib.h>
#define OVIX_BSWAP16(x) _byteswap_ushort(x)
#define OVIX_BSWAP32(x) _byteswap_ulong(x)
#define OVIX_BSWAP64(x) _byteswap_uint64(x)
#else
#define OVIX_BSWAP16(x) __builtin_bswap16(x)
#define OVIX_BSWAP32(x) __builtin_bswap32(x)
#define OVIX_BSWAP64(x) __builtin_bswap64(x)
#endif

inline uint16_t LoadBigEndian16(const void *p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof(v));
    return OVIX_BSWAP16(v);
}

inline uint32_t LoadBigEndian32(const void *p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof(v));
    return OVIX_BSWAP32(v);
}

inline uint64_t LoadBigEndian64(const void *p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof(v));
    return OVIX_BSWAP64(v);
}

inline void StoreBigEndian(void *p, uint16_t v) {
    v = OVIX_BSWAP16(v);
    std::memcpy(p, &v, sizeof(v));
}

inline void StoreBigEndian(void *p, uint32_t v) {
    v = OVIX_BSWAP32(v);
    std::memcpy(p, &v, sizeof(v));
}

inline void StoreBigEndian(void *p, uint64_t v) {
    v = OVIX_BSWAP64(v);
    std::memcpy(p, &v, sizeof(v));
}
