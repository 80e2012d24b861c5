// Text into the fixed character arrays of the protocol's records: always
// zero-terminated, cut to fit. Used by the simulator's exchange and server
// for every record it fills, so it copies without formatting.
#pragma once

#include <cstring>
#include <string>

// The text at pFrom ends at its first zero or after nSize bytes.
template <size_t N>
void CopyText(char (&szTo)[N], const char *pFrom, size_t nSize) {
    const void *pZero = std::memchr(pFrom, '\0', nSize);
    const size_t nLength = pZero != nullptr ? static_cast<const char *>(pZero) - pFrom : nSize;
    const size_t nCopied = nLength < N - 1 ? nLength : N - 1;
    std::memcpy(szTo, pFrom, nCopied);
    szTo[nCopied] = '\0';
}

template <size_t N>
void CopyText(char (&szTo)[N], const std::string &sFrom) {
    CopyText(szTo, sFrom.data(), sFrom.size());
}

// From another record's text, which ends at its zero or at the array's end.
template <size_t N, size_t M>
void CopyText(char (&szTo)[N], const char (&szFrom)[M]) {
    CopyText(szTo, szFrom, M);
}
