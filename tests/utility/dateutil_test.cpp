#include "utility/dateutil.h"

#include <gtest/gtest.h>

namespace {
struct DayCase {
    const char *pszDate;
    int nDayNumber;
};

constexpr DayCase DAY_CASES[] = {
    {"19800101", 1},      // day 1
    {"19800301", 61},     // 1980 is a leap year
    {"19810101", 367},    //
    {"20000101", 7306},   //
    {"20000301", 7366},   // 2000 is a leap year: divisible by 400
    {"20061225", 9856},   //
    {"19790101", 1},      // years before 1980 add no year days
    {"19811301", 732},    // month 13 is January of the next year
    {"19820101", 732},    //
    {"19800100", 0},      // day 0 is added unchanged
    {"19800140", 40},     // so is day 40
    {"21590606", 65536},  // the first day that wraps a 16-bit phase number
};
}  // namespace

TEST(DateUtil, DayNumber_CountsFromFirstJanuary1980) {
    for (const DayCase &c : DAY_CASES) {
        SCOPED_TRACE(c.pszDate);
        EXPECT_EQ(c.nDayNumber, DayNumber(c.pszDate));
    }
}

TEST(DateUtil, DayNumber_WrapsToZeroInSixteenBits) {
    EXPECT_EQ(0, static_cast<unsigned short>(DayNumber("21590606")));
    EXPECT_EQ(65535, static_cast<unsigned short>(DayNumber("21590605")));
}

TEST(DateUtil, DayNumber_ReadsOnlyEightCharacters) {
    EXPECT_EQ(9856, DayNumber("20061225123"));
    EXPECT_EQ(9856, DayNumber("20061225\n"));
}

TEST(DateUtil, DayNumber_ReadsEachPartLikeAtoi) {
    // Each part stops at its first non-digit, as atoi of a copy of it would.
    EXPECT_EQ(DayNumber("19800101"), DayNumber("1980 1 1"));
    EXPECT_EQ(DayNumber("19800001"), DayNumber("1980xx01"));
}

TEST(DateUtil, DayNumber_ShortTextCountsMissingPartsAsZero) {
    EXPECT_EQ(0, DayNumber(""));
    EXPECT_EQ(366, DayNumber("1981"));
    EXPECT_EQ(366 + 31, DayNumber("198102"));
}

TEST(DateUtil, IsLeapYear_FollowsTheGregorianRule) {
    struct {
        int nYear;
        bool bLeap;
    } const CASES[] = {{1980, true},  {1981, false}, {1900, false}, {2000, true},
                       {2100, false}, {2004, true},  {2400, true},  {1999, false}};
    for (const auto &c : CASES) {
        SCOPED_TRACE(c.nYear);
        EXPECT_EQ(c.bLeap, IsLeapYear(c.nYear));
    }
}

TEST(DateUtil, DaysInMonth_IsZeroOutsideOneToTwelve) {
    const int COMMON[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int m = 1; m <= 12; m++) {
        SCOPED_TRACE(m);
        EXPECT_EQ(COMMON[m - 1], DaysInMonth(1981, m));
        EXPECT_EQ(m == 2 ? 29 : COMMON[m - 1], DaysInMonth(2000, m));
    }
    EXPECT_EQ(28, DaysInMonth(1900, 2));
    EXPECT_EQ(0, DaysInMonth(1981, 0));
    EXPECT_EQ(0, DaysInMonth(1981, 13));
    EXPECT_EQ(0, DaysInMonth(1981, -1));
}
