// Text into the fixed character arrays of the protocol's records: always
// zero-terminated, cut to fit. Used by the simulator's exchange and server
// for every record it fills, so it copies without formatting. And the order
// of the texts that count: the users' UserOrderLocalIDs.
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

// Orders two UserOrderLocalIDs (negative, 0, positive as strcmp): as the
// numbers they are when both are decimal digits, whatever their length and
// leading zeros ("000000000002" before "3", "99" before "100"), else as text.
inline int CompareLocalIds(const char *pszA, const char *pszB) {
    const size_t nA = std::strlen(pszA);
    const size_t nB = std::strlen(pszB);
    if (nA == 0 || nB == 0 || std::strspn(pszA, "0123456789") != nA ||
        std::strspn(pszB, "0123456789") != nB) {
        return std::strcmp(pszA, pszB);
    }
    const char *pDigitsA = pszA + std::strspn(pszA, "0");
    const char *pDigitsB = pszB + std::strspn(pszB, "0");
    const size_t nDigitsA = nA - static_cast<size_t>(pDigitsA - pszA);
    const size_t nDigitsB = nB - static_cast<size_t>(pDigitsB - pszB);
    if (nDigitsA != nDigitsB) {
        return nDigitsA < nDigitsB ? -1 : 1;
    }
    return std::strcmp(pDigitsA, pDigitsB);
}
