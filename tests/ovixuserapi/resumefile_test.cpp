// The resume file: what a load accepts and what it rewrites, updates, and the
// trading day read from other threads while the worker updates it.
#include "ovixuserapi/resumefile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ostream>
#include <set>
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
        LoadCase{"ThirdFieldPast99Bytes", true, PAST_99, "", 0, FRESH},
        // Days the reader gives back but a save could not write the same way.
        LoadCase{"QuotedDayWithAComma", true, "1,\"2024,105\",3\n", "", 0, FRESH},
        LoadCase{"QuotedDayWithAQuote", true, "1,\"2024\"\"105\",3\n", "", 0, FRESH},
        LoadCase{"QuotedCommaPastTheEighthCharacter", true, "1,\"20240105,9\",3\n", "20240105", 3,
                 "1,\"20240105,9\",3\n"}),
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

// A day that the file could not give back the way it was written is refused:
// the day, the id and the file stay as they were. Whatever is stored reads
// back the same at the next start.
TEST(ResumeFile, DayTheFileCannotHoldIsRefusedAndWhatIsStoredReadsBack) {
    struct TCase {
        const char *pszName;
        const char *pszDay;
        bool bStored;
        const char *pszDayAfter;
    };
    const TCase cases[] = {
        {"Plain", "20270104", true, "20270104"},
        {"Comma", "2027,104", false, "20240105"},
        {"Quote", "\"2027014", false, "20240105"},
        {"CarriageReturn", "2027\r104", false, "20240105"},
        {"LineFeed", "2027010\n", false, "20240105"},
        {"CommaPastTheEighthCharacter", "20270104,", true, "20270104"},
        {"BlanksAndOtherControlBytes", " \t\x01\x7f\xe4\x9b ", true, " \t\x01\x7f\xe4\x9b "},
        {"Empty", "", true, ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.pszName);
        CFlowDirectory dir;
        CResumeFile file(dir.File(RESUME));
        ASSERT_TRUE(file.Update("20240105", 3));
        const std::string before = dir.Read(RESUME);
        EXPECT_EQ(c.bStored, file.Update(c.pszDay, 9));
        EXPECT_STREQ(c.pszDayAfter, file.GetTradingDay());
        EXPECT_EQ(c.bStored ? 9 : 3, file.GetDataCenterID());
        if (!c.bStored) {
            EXPECT_EQ(before, dir.Read(RESUME));
        }
        CResumeFile next(dir.File(RESUME));
        EXPECT_STREQ(file.GetTradingDay(), next.GetTradingDay());
        EXPECT_EQ(file.GetDataCenterID(), next.GetDataCenterID());
    }
}

// A front naming a new day in every login answer: each text handed out stays
// valid until the next update, and the same two texts are used throughout.
TEST(ResumeFile, DayTextStaysValidUntilTheNextUpdateAndMemoryStaysTwoTexts) {
    CFlowDirectory dir;
    CResumeFile file(dir.File(RESUME));
    std::set<const char *> texts;
    for (int i = 0; i < 1000; i++) {
        const std::string day = std::to_string(20270000 + i);
        const char *pszBefore = file.GetTradingDay();
        const std::string before = pszBefore;
        ASSERT_TRUE(file.Update(day.c_str(), i));
        ASSERT_EQ(before, pszBefore);
        ASSERT_EQ(day, file.GetTradingDay());
        texts.insert(file.GetTradingDay());
    }
    EXPECT_EQ(2u, texts.size());
    EXPECT_EQ("1,20270999,999\n", dir.Read(RESUME));
}

// A login answer that repeats the stored day and id does not rewrite the file.
TEST(ResumeFile, SameValuesAreNotWrittenAgain) {
    CFlowDirectory dir;
    CResumeFile file(dir.File(RESUME));
    ASSERT_TRUE(file.Update("20270104", 2));
    dir.Write(RESUME, "left by the test");
    ASSERT_TRUE(file.Update("20270104", 2));
    EXPECT_EQ("left by the test", dir.Read(RESUME));
    ASSERT_TRUE(file.Update("20270104", 3));
    EXPECT_EQ("1,20270104,3\n", dir.Read(RESUME));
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
