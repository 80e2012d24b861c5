// The resume file: what a load accepts and what it rewrites, updates, and the
// trading day read from other threads while the worker updates it.
#include "ovixuserapi/resumefile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ostream>
#include <thread>

#include "flowdir.h"
#include "waitfor.h"

namespace {

const char *const RESUME = "TraderApiresume.con";
const char *const FRESH = "1,,0\n";

struct LoadCase {
    const char *pszName;
    bool bPresent;
    std::string content;
    const char *pszTradingDay;
    int nDataCenterID;
    std::string fileAfter;
};

// Test names carry the case name; the raw bytes say nothing.
void PrintTo(const LoadCase &c, std::ostream *pStream) {
    *pStream << c.pszName;
}

class ResumeFileLoadTest : public testing::TestWithParam<LoadCase> {};

TEST_P(ResumeFileLoadTest, KeepsAGoodFileAndWritesAnyOtherAnew) {
    const LoadCase &c = GetParam();
    CFlowDirectory dir;
    if (c.bPresent) {
        dir.Write(RESUME, c.content);
    }
    CResumeFile file(dir.File(RESUME));
    EXPECT_STREQ(c.pszTradingDay, file.GetTradingDay());
    EXPECT_EQ(c.nDataCenterID, file.GetDataCenterID());
    EXPECT_EQ(c.fileAfter, dir.Read(RESUME));
}

// Only the first 99 bytes are read: the third field lies beyond them.
const std::string PAST_99 = "1," + std::string(97, '2') + ",7\n";

INSTANTIATE_TEST_SUITE_P(
    Files, ResumeFileLoadTest,
    testing::Values(
        LoadCase{"Good", true, "1,20240105,3\n", "20240105", 3, "1,20240105,3\n"},
        LoadCase{"GoodWithoutLineEnd", true, "1,20240105,-3", "20240105", -3, "1,20240105,-3"},
        LoadCase{"QuotedDay", true, "1,\"20240105\",3\r\n", "20240105", 3, "1,\"20240105\",3\r\n"},
        LoadCase{"DayLongerThanEightKeptToEight", true, "1,2024010599,7\n", "20240105", 7,
                 "1,2024010599,7\n"},
        LoadCase{"WrongVersion", true, "2,20240105,3\n", "", 0, FRESH},
        LoadCase{"TwoFields", true, "1,20240105\n", "", 0, FRESH},
        LoadCase{"FourFields", true, "1,20240105,3,4\n", "", 0, FRESH},
        LoadCase{"Missing", false, "", "", 0, FRESH}, LoadCase{"Empty", true, "", "", 0, FRESH},
        LoadCase{"Garbage", true, "\x7f\x01zz\n", "", 0, FRESH},
        LoadCase{"UnclosedQuote", true, "1,\"20240105,3\n", "", 0, FRESH},
        LoadCase{"ThirdFieldPast99Bytes", true, PAST_99, "", 0, FRESH}),
    [](const testing::TestParamInfo<LoadCase> &info) { return info.param.pszName; });

TEST(ResumeFile, UpdateStoresAndSavesForTheNextRun) {
    CFlowDirectory dir;
    CResumeFile file(dir.File(RESUME));
    const char *pszBefore = file.GetTradingDay();
    file.Update("20240108", 5);
    EXPECT_STREQ("20240108", file.GetTradingDay());
    EXPECT_EQ(5, file.GetDataCenterID());
    EXPECT_EQ("1,20240108,5\n", dir.Read(RESUME));
    // A text handed out earlier still holds its day.
    EXPECT_STREQ("", pszBefore);

    CResumeFile next(dir.File(RESUME));
    EXPECT_STREQ("20240108", next.GetTradingDay());
    EXPECT_EQ(5, next.GetDataCenterID());

    next.Update("2024010999", 6);
    EXPECT_STREQ("20240109", next.GetTradingDay());
    EXPECT_EQ("1,20240109,6\n", dir.Read(RESUME));
    next.Update(nullptr, 0);
    EXPECT_STREQ("", next.GetTradingDay());
    EXPECT_EQ(FRESH, dir.Read(RESUME));
}

TEST(ResumeFile, UnwritableFileKeepsTheValuesInMemory) {
    CFlowDirectory dir;
    CResumeFile file(dir.File("missing/" + std::string(RESUME)));
    EXPECT_STREQ("", file.GetTradingDay());
    file.Update("20240108", 5);
    EXPECT_STREQ("20240108", file.GetTradingDay());
    EXPECT_EQ(5, file.GetDataCenterID());
    EXPECT_FALSE(dir.Exists("missing"));
}

// Application threads read the day while the worker updates it: every text
// read is one of the days stored, never a mixture (and no race under
// ThreadSanitizer).
TEST(ResumeFile, TradingDayReadWhileUpdatedIsAlwaysWhole) {
    CFlowDirectory dir;
    CResumeFile file(dir.File(RESUME));
    file.Update("20240105", 1);
    std::atomic<bool> bDone(false);
    std::atomic<int> nBad(0);
    std::atomic<int> nReads(0);
    std::thread reader([&] {
        while (!bDone.load()) {
            const char *pszDay = file.GetTradingDay();
            char szCopy[9];
            std::strncpy(szCopy, pszDay, sizeof(szCopy) - 1);
            szCopy[sizeof(szCopy) - 1] = '\0';
            if (std::strcmp(szCopy, "20240105") != 0 && std::strcmp(szCopy, "20240108") != 0) {
                nBad++;
            }
            nReads++;
        }
    });
    EXPECT_TRUE(WaitFor([&] { return nReads.load() > 0; }));
    for (int i = 0; i < 300; i++) {
        file.Update(i % 2 == 0 ? "20240108" : "20240105", i);
    }
    bDone = true;
    reader.join();
    EXPECT_EQ(0, nBad.load());
    EXPECT_STREQ("20240105", file.GetTradingDay());
}

}  // namespace
