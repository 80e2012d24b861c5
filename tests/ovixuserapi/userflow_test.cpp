// The topic count file: the line on disk after every change, resuming from an
// earlier run, files written by others, and the fatal cases.
#include "ovixuserapi/userflow.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <ostream>

#include "flowdir.h"
#include "platform/osprobe.h"

namespace {

class UserFlowTest : public testing::Test {
protected:
    std::unique_ptr<CUserFlow> Open(bool bReuse) {
        return std::make_unique<CUserFlow>("Private", m_dir.Path(), bReuse);
    }
    std::string Line() const { return m_dir.Read("Private.con"); }

    CFlowDirectory m_dir;
};

TEST_F(UserFlowTest, FirstRunCreatesFileWithPhaseZeroCountZero) {
    auto pFlow = Open(true);
    EXPECT_EQ(0, pFlow->GetCount());
    EXPECT_EQ(0, pFlow->GetCommPhaseNo());
    EXPECT_EQ("    0,         0\n", Line());
}

TEST_F(UserFlowTest, EachAppendRewritesTheLineInPlace) {
    auto pFlow = Open(true);
    const char *EXPECTED[] = {"    0,         1\n", "    0,         2\n", "    0,         3\n"};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(i, pFlow->Append("package", 7));
        // Read through another stream while the flow still holds the file.
        EXPECT_EQ(EXPECTED[i], Line());
    }
    EXPECT_EQ(3, pFlow->GetCount());
    EXPECT_EQ(3, *pFlow->GetCountAddress());

    EXPECT_TRUE(pFlow->Truncate(INT_MAX));
    EXPECT_EQ("    0,2147483647\n", Line());
    EXPECT_TRUE(pFlow->Truncate(42));
    EXPECT_EQ(42, pFlow->GetCount());
    EXPECT_EQ("    0,        42\n", Line());
    pFlow->SetCommPhaseNo(65535);
    EXPECT_TRUE(pFlow->Truncate(1000000000));
    EXPECT_EQ("65535,1000000000\n", Line());
}

// An append after a count set by Truncate: the digits carry as the number
// grows, and a count below 0 still makes its own line.
TEST_F(UserFlowTest, AppendCarriesTheDigitsOfTheSavedCount) {
    struct Case {
        int nCount;
        const char *pszAfterAppend;
    };
    const Case CASES[] = {
        {0, " 9856,         1\n"},          {9, " 9856,        10\n"},
        {99, " 9856,       100\n"},         {1299, " 9856,      1300\n"},
        {999999999, " 9856,1000000000\n"},  {1999999999, " 9856,2000000000\n"},
        {2147483646, " 9856,2147483647\n"}, {-1, " 9856,         0\n"},
        {-10, " 9856,        -9\n"},
    };
    auto pFlow = Open(true);
    pFlow->SetCommPhaseNo(9856);
    for (const Case &c : CASES) {
        SCOPED_TRACE(c.nCount);
        pFlow->Truncate(c.nCount);
        EXPECT_EQ(c.nCount, pFlow->Append("p", 1));
        EXPECT_EQ(c.nCount + 1, pFlow->GetCount());
        EXPECT_EQ(c.pszAfterAppend, Line());
    }
    // Appends one after another, across carries.
    pFlow->Truncate(97);
    const char *RUN[] = {" 9856,        98\n", " 9856,        99\n", " 9856,       100\n",
                         " 9856,       101\n"};
    for (const char *pszLine : RUN) {
        pFlow->Append("p", 1);
        EXPECT_EQ(pszLine, Line());
    }
}

TEST_F(UserFlowTest, RestartWithReuseResumesPhaseAndCount) {
    {
        auto pFlow = Open(true);
        pFlow->SetCommPhaseNo(9856);
        for (int i = 0; i < 120; i++) {
            pFlow->Append("p", 1);
        }
    }
    EXPECT_EQ(" 9856,       120\n", Line());

    auto pFlow = Open(true);
    EXPECT_EQ(9856, pFlow->GetCommPhaseNo());
    EXPECT_EQ(120, pFlow->GetCount());
    EXPECT_EQ(" 9856,       120\n", Line());
    EXPECT_EQ(120, pFlow->Append("p", 1));
    EXPECT_EQ(" 9856,       121\n", Line());
}

TEST_F(UserFlowTest, RestartWithoutReuseStartsAgainAtZero) {
    Open(true)->Truncate(77);
    auto pFlow = Open(false);
    EXPECT_EQ(0, pFlow->GetCount());
    EXPECT_EQ("    0,         0\n", Line());
}

TEST_F(UserFlowTest, NewPhaseResetsCountAndFileSamePhaseKeepsThem) {
    auto pFlow = Open(true);
    pFlow->Append("p", 1);
    pFlow->Append("p", 1);
    pFlow->SetCommPhaseNo(0);
    EXPECT_EQ(2, pFlow->GetCount());
    EXPECT_EQ("    0,         2\n", Line());

    pFlow->SetCommPhaseNo(9856);
    EXPECT_EQ(9856, pFlow->GetCommPhaseNo());
    EXPECT_EQ(0, pFlow->GetCount());
    EXPECT_EQ(" 9856,         0\n", Line());
    pFlow->SetCommPhaseNo(65535);
    pFlow->Append("p", 1);
    EXPECT_EQ("65535,         1\n", Line());
}

// Files not of the flow's own making, opened with reuse: what is read, what
// the file holds after the open and after one append (the line overwrites the
// start of the file and nothing else, as a stream write from the start would).
struct FileCase {
    const char *pszName;
    std::string content;
    int nPhaseNo;
    int nCount;
    std::string afterOpen;
    std::string afterAppend;
};

// Test names carry the case name; the raw bytes say nothing.
void PrintTo(const FileCase &c, std::ostream *pStream) {
    *pStream << c.pszName;
}

class UserFlowFileTest : public testing::TestWithParam<FileCase> {};

TEST_P(UserFlowFileTest, ReadsWhatTwoNumbersSayAndRewritesOnlyTheLine) {
    const FileCase &c = GetParam();
    CFlowDirectory dir;
    dir.Write("Private.con", c.content);
    CUserFlow flow("Private", dir.Path(), true);
    EXPECT_EQ(c.nPhaseNo, flow.GetCommPhaseNo());
    EXPECT_EQ(c.nCount, flow.GetCount());
    EXPECT_EQ(c.afterOpen, dir.Read("Private.con"));
    flow.Append("p", 1);
    EXPECT_EQ(c.afterAppend, dir.Read("Private.con"));
}

const std::string LONG_FILE = "7,5\nbytes an older writer left behind\n";

INSTANTIATE_TEST_SUITE_P(
    Files, UserFlowFileTest,
    testing::Values(
        FileCase{"ShortLine", "12,34\n", 12, 34, "12,34\n", "   12,        35\n"},
        FileCase{"LongerFileKeepsItsTail", LONG_FILE, 7, 5, LONG_FILE,
                 "    7,         6\n" + LONG_FILE.substr(CUserFlow::LINE_LENGTH)},
        FileCase{"PhaseKeptTo16Bits", "70000,3\n", 4464, 3, "70000,3\n", " 4464,         4\n"},
        FileCase{"Garbage", "garbage", 0, 0, "    0,         0\n", "    0,         1\n"},
        FileCase{"OneNumber", "15\n", 0, 0, "    0,         0\n", "    0,         1\n"},
        FileCase{"Empty", "", 0, 0, "    0,         0\n", "    0,         1\n"},
        FileCase{"CountPastTheLargestInt", "3,2147483648\n", 0, 0, "    0,         0\n",
                 "    0,         1\n"},
        FileCase{"PhasePastTheLargestInt", "4294967299,3\n", 0, 0, "    0,         0\n",
                 "    0,         1\n"},
        FileCase{"CountBelowTheSmallestInt", "3,-2147483649\n", 0, 0, "    0,         0\n",
                 "    0,         1\n"}),
    [](const testing::TestParamInfo<FileCase> &info) { return info.param.pszName; });

// The largest count a front can bring about (its start number) loads as it
// was saved, with no overflow on the way, and takes no append.
TEST_F(UserFlowTest, LargestCountLoadsAsSavedAndRefusesAnAppend) {
    Open(true)->Truncate(INT_MAX);
    EXPECT_EQ("    0,2147483647\n", m_dir.Read("Private.con"));
    auto pFlow = Open(true);
    EXPECT_EQ(INT_MAX, pFlow->GetCount());
    EXPECT_EQ("    0,2147483647\n", m_dir.Read("Private.con"));
    EXPECT_EQ(-1, pFlow->Append("p", 1));
    EXPECT_EQ(INT_MAX, pFlow->GetCount());
    EXPECT_EQ("    0,2147483647\n", m_dir.Read("Private.con"));
}

// The most negative count makes a line one byte longer than the others; the
// narrower lines after it leave its last byte, as on any in-place rewrite.
TEST_F(UserFlowTest, WiderLineAndNarrowerOnesAfterItLandInTheFile) {
    auto pFlow = Open(true);
    pFlow->Append("p", 1);
    pFlow->Truncate(INT_MIN);
    EXPECT_EQ("    0,-2147483648\n", Line());
    pFlow->Truncate(5);
    EXPECT_EQ("    0,         5\n\n", Line());
    pFlow->Append("p", 1);
    EXPECT_EQ("    0,         6\n\n", Line());

    auto pResumed = Open(true);
    EXPECT_EQ(6, pResumed->GetCount());
}

// The fatal reports go to standard output; a death test watches standard error.
void StdoutToStderr() {
    OsStandardOutputToError();
}

TEST(UserFlowDeathTest, FatalCases) {
    CFlowDirectory dir;
    EXPECT_DEATH(
        {
            StdoutToStderr();
            CUserFlow flow("Private", nullptr, true);
        },
        "DesignError:pszPath != NULL in line");
    const std::string missing = dir.File("missing/");
    EXPECT_DEATH(
        {
            StdoutToStderr();
            CUserFlow flow("Private", missing.c_str(), true);
        },
        "RuntimeError:can not open CFlow file in line");
    CUserFlow flow("Private", dir.Path(), true);
    char buffer[16];
    EXPECT_DEATH((StdoutToStderr(), flow.Get(0, buffer, sizeof(buffer))),
                 "DesignError:Can't use this function - CUserFlow::Get in line");
}

TEST(UserFlowDeathTest, NamedPipeInPlaceOfTheFileIsFatal) {
    CFlowDirectory dir;
    // A pipe opens for reading and writing but takes no positioned write.
    if (!OsMakeNamedPipe(dir.File("Pipe.con").c_str())) {
        GTEST_SKIP() << "no named pipes at file paths on this platform";
    }
    EXPECT_DEATH(
        {
            StdoutToStderr();
            CUserFlow flow("Pipe", dir.Path(), false);
        },
        "RuntimeError:can not init CFlow file in line");
}

}  // namespace
