#include "ovixuserapi/countline.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

// Writes nValue in the nWidth bytes at p, right-aligned and blank-padded, as
// "%*d" does for a value of at most nWidth digits.
static void FormatRightAligned(char *p, int nWidth, unsigned int nValue) {
    int i = nWidth;
    do {
        p[--i] = static_cast<char>('0' + nValue % 10);
        nValue /= 10;
    } while (nValue != 0 && i > 0);
    while (i > 0) {
        p[--i] = ' ';
    }
}

// As "%5d,%10d\n" formats it; by hand for the fixed-length lines.
int FormatCountLine(char (&szLine)[COUNT_LINE_SIZE], uint16_t wPhaseNo, int nCount) {
    if (nCount < 0) {
        return std::snprintf(szLine, sizeof(szLine), "%5d,%10d\n", static_cast<int>(wPhaseNo),
                             nCount);
    }
    FormatRightAligned(szLine, 5, wPhaseNo);
    szLine[5] = ',';
    FormatRightAligned(szLine + COUNT_FIRST_DIGIT, COUNT_LAST_DIGIT - COUNT_FIRST_DIGIT + 1,
                       static_cast<unsigned int>(nCount));
    szLine[16] = '\n';
    szLine[17] = '\0';
    return COUNT_LINE_LENGTH;
}

// One number of the line: blanks, a sign and digits, as "%d" reads them, but
// a number outside int is refused rather than overflowed. The position after
// it, or null.
static const char *ParseNumber(const char *pszText, int *pValue) {
    char *pEnd = nullptr;
    const long long nValue = std::strtoll(pszText, &pEnd, 10);
    if (pEnd == pszText || nValue < INT_MIN || nValue > INT_MAX) {
        return nullptr;
    }
    *pValue = static_cast<int>(nValue);
    return pEnd;
}

bool ParseCountLine(const char *pszText, int *pPhaseNo, int *pCount) {
    const char *p = ParseNumber(pszText, pPhaseNo);
    if (p == nullptr || *p != ',') {
        return false;
    }
    return ParseNumber(p + 1, pCount) != nullptr;
}
