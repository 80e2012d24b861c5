// Making the API object, and what the exported operations do when memory
// runs out: flow paths whose directories are missing or cannot be made, and
// allocations made to fail one at a time, which must never let an exception
// out of the library nor leak what was made before.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <string>

#include "traderapi_fixture.h"

namespace {

// The allocation of this thread that is to fail, counted from 0; -1: none.
// Only the thread that arms it is touched, so library threads and the
// simulator allocate as usual.
thread_local long t_nFailingAllocation = -1;
thread_local bool t_bAllocationFailed = false;

bool AllocationFails() {
    if (t_nFailingAllocation < 0) {
        return false;
    }
    if (t_nFailingAllocation-- == 0) {
        t_bAllocationFailed = true;
        return true;
    }
    return false;
}

void *Allocate(std::size_t nSize) {
    return std::malloc(nSize != 0 ? nSize : 1);
}

}  // namespace

// The program's allocation functions, library included: plain malloc and
// free, with the one armed failure.
void *operator new(std::size_t nSize) {
    void *p = AllocationFails() ? nullptr : Allocate(nSize);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}
void *operator new[](std::size_t nSize) {
    return operator new(nSize);
}
void *operator new(std::size_t nSize, const std::nothrow_t &) noexcept {
    return AllocationFails() ? nullptr : Allocate(nSize);
}
void *operator new[](std::size_t nSize, const std::nothrow_t &) noexcept {
    return AllocationFails() ? nullptr : Allocate(nSize);
}
// The replacements pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void *p) noexcept {
    std::free(p);
}
void operator delete[](void *p) noexcept {
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept {
    std::free(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept {
    std::free(p);
}

namespace {

// Runs the call with its allocation nIndex (from 0) failing; true when the
// call made that many allocations, so that one did fail.
bool RunWithFailingAllocation(long nIndex, const std::function<void()> &call) {
    t_bAllocationFailed = false;
    t_nFailingAllocation = nIndex;
    call();
    t_nFailingAllocation = -1;
    return t_bAllocationFailed;
}

// An allocation failure armed here reaches the library only when the library
// takes this program's allocation functions; a Windows DLL keeps its own.
class CAllocationFailureFixture : public TraderApiFixture {
protected:
    void SetUp() override {
        TraderApiFixture::SetUp();
        COvixFtdcTraderApi *pApi = nullptr;
        const bool bReached = RunWithFailingAllocation(
            0, [&] { pApi = COvixFtdcTraderApi::CreateFtdcTraderApi(m_flowDir.Path()); });
        if (pApi != nullptr) {
            pApi->Release();
        }
        if (!bReached) {
            GTEST_SKIP() << "the library does not allocate through this program's operator new";
        }
    }
};

class TraderApiCreateTest : public CAllocationFailureFixture {};

TEST_F(TraderApiCreateTest, CreateReturnsNullWhenAnyAllocationFails) {
    long nIndex = 0;
    for (;; nIndex++) {
        COvixFtdcTraderApi *pApi = nullptr;
        const bool bFailed = RunWithFailingAllocation(
            nIndex, [&] { pApi = COvixFtdcTraderApi::CreateFtdcTraderApi(m_flowDir.Path()); });
        if (!bFailed) {
            ASSERT_NE(nullptr, pApi);
            pApi->Release();
            break;
        }
        EXPECT_EQ(nullptr, pApi) << "allocation " << nIndex;
        if (pApi != nullptr) {
            pApi->Release();
        }
    }
    // The object is made of many allocations: every one of them was tried.
    EXPECT_GT(nIndex, 10);
}

enum TOperationStart { NO_FRONT, FRONT_ADDED, CONNECTED };

// An operation, run with an allocation failing, and whether it did its work
// on the run without a failure.
struct TOperationCase {
    const char *pszName;
    TOperationStart nStart;  // the object before the operation
    std::function<int(COvixFtdcTraderApi *pApi, char *pszFront)> operation;
    std::function<bool(int nResult, CEventRecorder &spi, const CFlowDirectory &dir)> done;
};

void PrintTo(const TOperationCase &c, std::ostream *pOut) {
    *pOut << c.pszName;
}

class TraderApiOutOfMemoryTest : public CAllocationFailureFixture,
                                 public testing::WithParamInterface<TOperationCase> {};

// Each operation is repeated with its first, second, ... allocation failing
// until a run needs no failure, which then does the operation's work: no
// exception leaves the library, nothing is lost or left half made.
TEST_P(TraderApiOutOfMemoryTest, NoExceptionLeavesTheOperationAndItCanBeRepeated) {
    const TOperationCase &c = GetParam();
    std::string front = "tcp://127.0.0.1:" + std::to_string(m_front.GetPort());
    COvixFtdcTraderApi *pApi = nullptr;
    if (c.nStart == NO_FRONT) {
        pApi = COvixFtdcTraderApi::CreateFtdcTraderApi(m_flowDir.Path());
        m_apis.push_back(pApi);
        pApi->SetCallback(&m_spi);
    } else {
        pApi = NewApi(&m_spi, m_flowDir.Path(), m_front.GetPort());
    }
    if (c.nStart == CONNECTED) {
        pApi->Init();
        ASSERT_TRUE(WaitFor([&] { return m_spi.Has("up"); }));
        ASSERT_TRUE(Login(pApi, m_spi, 1));
    }
    int nResult = 0;
    long nIndex = 0;
    while (RunWithFailingAllocation(nIndex, [&] { nResult = c.operation(pApi, &front[0]); })) {
        nIndex++;
    }
    if (c.nStart == NO_FRONT) {
        pApi->Init();
    }
    EXPECT_GT(nIndex, 0) << "the operation allocates, so some run failed";
    EXPECT_TRUE(c.done(nResult, m_spi, m_flowDir)) << "after " << nIndex << " failed allocations";
}

bool ConnectionUp(int, CEventRecorder &spi, const CFlowDirectory &) {
    return WaitFor([&] { return spi.Has("up"); });
}

INSTANTIATE_TEST_SUITE_P(
    Operations, TraderApiOutOfMemoryTest,
    testing::Values(
        TOperationCase{"AddFront", NO_FRONT,
                       [](COvixFtdcTraderApi *pApi, char *pszFront) {
                           pApi->AddFront(pszFront);
                           return 0;
                       },
                       ConnectionUp},
        TOperationCase{"SubscribePrivate", FRONT_ADDED,
                       [](COvixFtdcTraderApi *pApi, char *) {
                           pApi->SubscribePrivate(1);
                           return 0;
                       },
                       [](int, CEventRecorder &, const CFlowDirectory &dir) {
                           return dir.Exists("Private.con");
                       }},
        TOperationCase{"Init", FRONT_ADDED,
                       [](COvixFtdcTraderApi *pApi, char *) {
                           pApi->Init();
                           return 0;
                       },
                       ConnectionUp},
        TOperationCase{"ReqUserLogin", CONNECTED,
                       [](COvixFtdcTraderApi *pApi, char *) { return ReqLogin(pApi, 7); },
                       [](int nResult, CEventRecorder &spi, const CFlowDirectory &) {
                           return nResult == 0 &&
                                  WaitFor([&] { return spi.Has("OnRspUserLogin 7 last"); });
                       }},
        TOperationCase{"ReqOrderInsert", CONNECTED,
                       [](COvixFtdcTraderApi *pApi, char *) { return InsertOrder(pApi, 8); },
                       [](int nResult, CEventRecorder &spi, const CFlowDirectory &) {
                           return nResult == 0 &&
                                  WaitFor([&] { return spi.Has("OnRspOrderInsert 8 last"); });
                       }}),
    CaseName<TOperationCase>);

struct TFlowPathCase {
    const char *pszName;
    const char *pszInTheWay;    // a file made first, or null
    const char *pszFlowPath;    // under the test's directory
    const char *pszResumeFile;  // where the resume file lands; null: refused
};

void PrintTo(const TFlowPathCase &c, std::ostream *pOut) {
    *pOut << c.pszName;
}

class TraderApiFlowPathTest : public TraderApiFixture,
                              public testing::WithParamInterface<TFlowPathCase> {};

// Missing directories are made; a path that cannot take the files (tests
// run as root, so a file stands in the way) gives no object and says why.
TEST_P(TraderApiFlowPathTest, MissingDirectoriesAreMadeAndAnUnwritablePathIsRefused) {
    const TFlowPathCase &c = GetParam();
    if (c.pszInTheWay != nullptr) {
        std::filesystem::create_directories(
            std::filesystem::path(m_flowDir.File(c.pszInTheWay)).parent_path());
        m_flowDir.Write(c.pszInTheWay, "in the way");
    }
    const std::string flowPath = m_flowDir.File(c.pszFlowPath);
    testing::internal::CaptureStderr();
    COvixFtdcTraderApi *pApi = COvixFtdcTraderApi::CreateFtdcTraderApi(flowPath.c_str());
    const std::string errors = testing::internal::GetCapturedStderr();
    if (c.pszResumeFile == nullptr) {
        EXPECT_EQ(nullptr, pApi);
        EXPECT_NE(std::string::npos, errors.find("CreateFtdcTraderApi: flow path \"" + flowPath))
            << errors;
        if (pApi != nullptr) {
            pApi->Release();
        }
        return;
    }
    ASSERT_NE(nullptr, pApi);
    m_apis.push_back(pApi);
    EXPECT_EQ("", errors);
    EXPECT_TRUE(m_flowDir.Exists(c.pszResumeFile));
    pApi->SubscribePrivate(1);
    std::string countFile = c.pszResumeFile;
    countFile.replace(countFile.find("TraderApiresume.con"), std::string::npos, "Private.con");
    EXPECT_TRUE(m_flowDir.Exists(countFile));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, TraderApiFlowPathTest,
    testing::Values(
        TFlowPathCase{"OneMissingDirectory", nullptr, "flow/", "flow/TraderApiresume.con"},
        TFlowPathCase{"ThreeMissingDirectories", nullptr, "a/b/c/", "a/b/c/TraderApiresume.con"},
        TFlowPathCase{"MissingDirectoryAndPrefix", nullptr, "a/b/day1_",
                      "a/b/day1_TraderApiresume.con"},
        TFlowPathCase{"OtherSeparatorSpelling", nullptr, "a\\b$c\\", "a/b/c/TraderApiresume.con"},
        TFlowPathCase{"FileWhereTheDirectoryGoes", "flow", "flow/", nullptr},
        TFlowPathCase{"FileWhereAParentGoes", "a/b", "a/b/c/", nullptr},
        TFlowPathCase{"DirectoryWhereTheResumeFileGoes", "x/TraderApiresume.con/file", "x/",
                      nullptr}),
    CaseName<TFlowPathCase>);

}  // namespace
