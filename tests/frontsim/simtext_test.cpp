// The copy of texts into the records' fixed arrays: cut to fit, always
// terminated, and a source array without a zero read only to its end.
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
