// The count line's change from each count to the next, modelled as the
// stores that make it: after every store the line must read as the count
// before or the count after, since a kill can come between any two.
#include "ovixuserapi/countline.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

const uint16_t PHASE = 9856;

std::string LineOf(int nCount) {
    char szLine[COUNT_LINE_SIZE];
    const int nLength = FormatCountLine(szLine, PHASE, nCount);
    return std::string(szLine, static_cast<size_t>(nLength));
}

// The count the line reads as at start-up, or -1 when it reads as none.
long long CountRead(const std::string &line) {
    int nPhaseNo = 0;
    int nCount = 0;
    if (!ParseCountLine(line.c_str(), &nPhaseNo, &nCount) || nPhaseNo != PHASE) {
        return -1;
    }
    return nCount;
}

struct TStore {
    int nOffset;
    int nLength;
};

// Lays the stores one after the other over the line of nCount, taking the
// bytes of the line of nCount + 1; the first state between them that reads
// as neither count, or an empty text when there is none.
std::string FirstMixedState(int nCount, const std::vector<TStore> &stores) {
    const std::string after = LineOf(nCount + 1);
    std::string line = LineOf(nCount);
    for (const TStore &store : stores) {
        line.replace(static_cast<size_t>(store.nOffset), static_cast<size_t>(store.nLength), after,
                     static_cast<size_t>(store.nOffset), static_cast<size_t>(store.nLength));
        const long long nRead = CountRead(line);
        if (nRead != nCount && nRead != nCount + 1) {
            return line;
        }
    }
    return line == after ? std::string() : "ends as " + line;
}

// Counts whose next count carries into each digit, and some that do not.
std::vector<int> CountsToStep() {
    std::vector<int> counts;
    for (int i = 0; i < 100000; i++) {
        counts.push_back(i);
    }
    for (long long nPower = 100000; nPower <= 1000000000; nPower *= 10) {
        for (long long nDigit = 1; nDigit <= 9 && nDigit * nPower <= INT_MAX; nDigit++) {
            counts.push_back(static_cast<int>(nDigit * nPower - 1));
            counts.push_back(static_cast<int>(nDigit * nPower));
        }
    }
    counts.push_back(1999999999);
    counts.push_back(2147483646);
    return counts;
}

}  // namespace

TEST(CountLineTest, EachIncrementIsOneStoreThatLeavesTheCountBeforeOrAfter) {
    for (int nCount : CountsToStep()) {
        SCOPED_TRACE(nCount);
        char szLine[COUNT_LINE_SIZE];
        FormatCountLine(szLine, PHASE, nCount);
        const CCountLineChange change = IncrementCountLine(szLine);
        ASSERT_EQ(LineOf(nCount + 1), std::string(szLine, COUNT_LINE_LENGTH));
        // One instruction: a byte or an aligned eight-byte word; or one
        // write call of the whole line.
        if (change.bWriteCall) {
            ASSERT_EQ(0, change.nOffset);
            ASSERT_EQ(COUNT_LINE_LENGTH, change.nLength);
        } else {
            ASSERT_TRUE(change.nLength == 1 || (change.nLength == 8 && change.nOffset % 8 == 0))
                << change.nOffset << "+" << change.nLength;
        }
        // The store holds every byte that changed.
        ASSERT_EQ("", FirstMixedState(nCount, {{change.nOffset, change.nLength}}));
    }
}

// What a 32-bit build made of the former copy of the whole line at a carry:
// four-byte stores, in order. A kill after the third leaves 29999.
TEST(CountLineTest, CopyOfTheLineInFourByteStoresLeavesDigitsOfTwoCounts) {
    const std::vector<TStore> copy = {{0, 4}, {4, 4}, {8, 4}, {12, 4}, {16, 1}};
    EXPECT_EQ(" 9856,     29999\n", FirstMixedState(19999, copy));
}

TEST(CountLineTest, LineReadsBackAsFormatted) {
    struct TCase {
        const char *pszText;
        bool bRead;
        int nPhaseNo;
        int nCount;
    };
    const TCase CASES[] = {
        {"    0,         0\n", true, 0, 0},
        {"65535,2147483647\n", true, 65535, INT_MAX},
        {"    0,-2147483648\n", true, 0, INT_MIN},
        {"12,+34", true, 12, 34},
        {"3,2147483648\n", false, 0, 0},
        {"4294967299,3\n", false, 0, 0},
        {"7;5\n", false, 0, 0},
        {"15\n", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const TCase &c : CASES) {
        SCOPED_TRACE(c.pszText);
        int nPhaseNo = 0;
        int nCount = 0;
        ASSERT_EQ(c.bRead, ParseCountLine(c.pszText, &nPhaseNo, &nCount));
        if (c.bRead) {
            EXPECT_EQ(c.nPhaseNo, nPhaseNo);
            EXPECT_EQ(c.nCount, nCount);
        }
    }
}
