#include "utility/dateutil.h"

#include <cstdlib>

bool IsLeapYear(int nYear) {
    return nYear % 400 == 0 || (nYear % 4 == 0 && nYear % 100 != 0);
}

int DaysInMonth(int nYear, int nMonth) {
    switch (nMonth) {
        case 2:
            return IsLeapYear(nYear) ? 29 : 28;
        case 4:
        case 6:
        case 9:
        case 11:
            return 30;
        case 1:
        case 3:
        case 5:
        case 7:
        case 8:
        case 10:
        case 12:
            return 31;
        default:
            return 0;
    }
}

// Reads the next nLength characters of *ppszText as atoi reads a copy of them,
// and moves *ppszText past them. Stops at the terminating zero, so a short
// text yields 0 for its missing parts.
static int ReadPart(const char **ppszText, int nLength) {
    char szPart[8];
    int i = 0;
    for (; i < nLength && (*ppszText)[i] != '\0'; i++) {
        szPart[i] = (*ppszText)[i];
    }
    szPart[i] = '\0';
    *ppszText += i;
    return std::atoi(szPart);
}

int DayNumber(const char *pszDate) {
    const int nYear = ReadPart(&pszDate, 4);
    const int nMonth = ReadPart(&pszDate, 2);
    const int nDay = ReadPart(&pszDate, 2);

    int nDays = 0;
    for (int y = 1980; y < nYear; y++) {
        nDays += IsLeapYear(y) ? 366 : 365;
    }
    for (int m = 1; m < nMonth; m++) {
        nDays += DaysInMonth(nYear, m);
    }
    return nDays + nDay;
}
