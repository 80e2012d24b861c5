// The copy of texts into the records' fixed arrays: cut to fit, always
// terminated, and a source array without a zero read only to its end; and the
// order of UserOrderLocalIDs.
#include "simtext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(SimText, CopyText_CutsToFitAndTerminates) {
    struct Case {
        std::string sFrom;
        const char *pszExpected;
    };
    const Case CASES[] = {
        {"", ""},
        {"ab2701", "ab2701"},
        {"abcdefg", "abcdefg"},   // exactly the room there is
        {"abcdefgh", "abcdefg"},  // one too long
        {"abcdefghijk", "abcdefg"},
        {std::string("ab\0cd", 5), "ab"},  // ends at its first zero
    };
    for (const Case &c : CASES) {
        SCOPED_TRACE(c.pszExpected);
        char szTo[8];
        std::memset(szTo, 'x', sizeof(szTo));
        CopyText(szTo, c.sFrom);
        EXPECT_STREQ(c.pszExpected, szTo);
    }
}

TEST(SimText, CopyText_FromAnArrayReadsOnlyToItsEnd) {
    struct TRecord {
        char szText[4];
        char szNext[4];
    } record;
    std::memcpy(record.szText, "abcd", 4);  // no zero inside the array
    std::memcpy(record.szNext, "XYZ", 4);
    char szTo[16];
    CopyText(szTo, record.szText);
    EXPECT_STREQ("abcd", szTo);
    char szShort[3];
    CopyText(szShort, record.szText);
    EXPECT_STREQ("ab", szShort);
}

TEST(SimText, CompareLocalIds_NumbersAsNumbersTheRestAsText) {
    const struct {
        const char *pszA;
        const char *pszB;
        int nSign;
    } CASES[] = {
        {"99", "100", -1},
        {"000000000002", "3", -1},  // leading zeros count for nothing
        {"000000000120", "99", 1},
        {"007", "7", 0},
        {"0", "000", 0},
        {"12345678901234567890", "9", 1},  // longer than any integer type
        {"b1", "a2", 1},                   // text
        {"9", "10a", 1},                   // one of them is not a number: text
        {"", "1", -1},
        {"", "", 0},
    };
    for (const auto &c : CASES) {
        SCOPED_TRACE(std::string(c.pszA) + " vs " + c.pszB);
        const int nResult = CompareLocalIds(c.pszA, c.pszB);
        EXPECT_EQ(c.nSign, (nResult > 0) - (nResult < 0));
        const int nReversed = CompareLocalIds(c.pszB, c.pszA);
        EXPECT_EQ(-c.nSign, (nReversed > 0) - (nReversed < 0));
    }
}
