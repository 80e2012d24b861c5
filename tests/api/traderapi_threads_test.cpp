// The threads of the API object as the application meets them: Join from
// several threads and from a callback, a second Init, Release from inside a
// callback, requests made under an application lock that a callback waits
// for, and the thread every callback runs on.
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "silentlistener.h"
#include "traderapi_fixture.h"

namespace {

// Records the callbacks a scenario meets, each with its thread, and runs the
// hook after recording (on the callback's thread), so that a test can block
// or release inside a callback.
class CHookedRecorder final : public COvixFtdcTraderCallback, public CEventLines {
public:
    struct TCall {
        std::string event;
        std::thread::id thread;
    };

    std::function<void(const std::string &event)> hook;  // set before Init

    void OnConnectionUp() override { Record("up"); }
    void OnConnectionLost(int nReason) override { Record("lost " + std::to_string(nReason)); }
    void OnHeartBeatWarning(int) override { Record("heartbeat"); }
    void OnPackageStart(int nTopicID, int) override { Record("start " + std::to_string(nTopicID)); }
    void OnPackageEnd(int nTopicID, int) override { Record("end " + std::to_string(nTopicID)); }
    void OnRspError(CFTDOvixRspInfoField *, int nRequestID, bool) override {
        Record("OnRspError " + std::to_string(nRequestID));
    }
    void OnRspUserLogin(CFTDOvixRspUserLoginField *, CFTDOvixRspInfoField *, int nRequestID,
                        bool) override {
        Record("OnRspUserLogin " + std::to_string(nRequestID));
    }
    void OnRspOrderInsert(CFTDOvixInputOrderField *, CFTDOvixRspInfoField *, int nRequestID,
                          bool) override {
        Record("OnRspOrderInsert " + std::to_string(nRequestID));
    }
    void OnRtnOrder(CFTDOvixOrderField *) override { Record("OnRtnOrder"); }
    void OnRtnTrade(CFTDOvixTradeField *) override { Record("OnRtnTrade"); }

    std::vector<TCall> Calls() {
        std::lock_guard<std::mutex> guard(m_callLock);
        return m_calls;
    }

private:
    void Record(const std::string &event) {
        {
            std::lock_guard<std::mutex> guard(m_callLock);
            m_calls.push_back({event, std::this_thread::get_id()});
        }
        Add(event);
        if (hook) {
            hook(event);
        }
    }

    std::mutex m_callLock;
    std::vector<TCall> m_calls;
};

// A latch that a callback waits on until the test opens it.
class CGate {
public:
    void Open() { m_bOpen = true; }
    bool Wait() {
        return WaitFor([this] { return m_bOpen.load(); }, std::chrono::seconds(10));
    }

private:
    std::atomic<bool> m_bOpen{false};
};

class TraderApiThreadsTest : public TraderApiFixture {
protected:
    // A started API object on the callback object, logged in as request 1,
    // taken out of the fixture's care: the test releases it.
    COvixFtdcTraderApi *ConnectOwn(CHookedRecorder &spi) {
        COvixFtdcTraderApi *pApi = NewApi(&spi, m_flowDir.Path(), m_front.GetPort());
        m_apis.pop_back();
        pApi->SubscribePrivate(1);
        pApi->Init();
        EXPECT_TRUE(WaitFor([&] { return spi.Has("up"); }));
        return pApi;
    }
};

struct TJoinCase {
    const char *pszName;
    bool bJoinOnTheWorker;  // a callback joins first
    int nJoiners;
};

void PrintTo(const TJoinCase &c, std::ostream *pOut) {
    *pOut << c.pszName;
}

class TraderApiJoinTest : public TraderApiThreadsTest,
                          public testing::WithParamInterface<TJoinCase> {};

// The worker is held inside a callback while several threads join and one
// releases: no Join returns while the worker runs, each returns 0 once the
// release is over, and a Join on the worker itself returns 1 and loses
// nothing.
TEST_P(TraderApiJoinTest, EveryJoinWaitsForTheEndOfTheWorker) {
    const TJoinCase &c = GetParam();
    CHookedRecorder spi;
    CGate gate;
    std::atomic<int> nWorkerJoin{-1};
    COvixFtdcTraderApi *pApi = nullptr;
    spi.hook = [&](const std::string &event) {
        if (event == "OnRspUserLogin 1") {
            if (c.bJoinOnTheWorker) {
                nWorkerJoin = pApi->Join();
            }
            gate.Wait();
        }
    };
    pApi = ConnectOwn(spi);
    ASSERT_EQ(0, ReqLogin(pApi, 1));
    ASSERT_TRUE(WaitFor([&] { return spi.Has("OnRspUserLogin 1"); }));

    std::vector<std::atomic<int>> results(static_cast<size_t>(c.nJoiners));
    std::atomic<int> nReturned{0};
    std::vector<std::thread> joiners;
    for (std::atomic<int> &nResult : results) {
        nResult = -1;
        joiners.emplace_back([&] {
            nResult = pApi->Join();
            nReturned++;
        });
    }
    std::thread releaser([&] { pApi->Release(); });
    EXPECT_FALSE(WaitFor([&] { return nReturned > 0; }, std::chrono::milliseconds(300)))
        << "a Join returned while the worker still runs";
    gate.Open();
    for (std::thread &joiner : joiners) {
        joiner.join();
    }
    releaser.join();
    for (const std::atomic<int> &nResult : results) {
        EXPECT_EQ(0, nResult);
    }
    if (c.bJoinOnTheWorker) {
        EXPECT_EQ(1, nWorkerJoin);
    }
}

INSTANTIATE_TEST_SUITE_P(Joins, TraderApiJoinTest,
                         testing::Values(TJoinCase{"ThreeThreads", false, 3},
                                         TJoinCase{"OnTheWorkerFirst", true, 1}),
                         CaseName<TJoinCase>);

// A second Init, from the application's thread or from a callback, leaves the
// running object as it is: one wake-up pair, two threads, one connection.
TEST_F(TraderApiThreadsTest, ASecondInitDoesNothing) {
    const int nThreads = ThreadCount();
    COvixFtdcTraderApi *pApi = NewApi(&m_spi, m_flowDir.Path(), m_front.GetPort());
    testing::internal::CaptureStdout();
    pApi->Init();
    pApi->Init();
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("up"); }));
    pApi->Init();
    const std::string output = testing::internal::GetCapturedStdout();
    size_t nPairs = 0;
    for (size_t at = output.find("pSvc="); at != std::string::npos;
         at = output.find("pSvc=", at + 1)) {
        nPairs++;
    }
    EXPECT_EQ(1u, nPairs) << output;
    EXPECT_EQ(nThreads + 2, ThreadCount());
    ASSERT_TRUE(Login(pApi, m_spi, 1));
    ASSERT_EQ(0, InsertOrder(pApi, 2));
    EXPECT_TRUE(WaitFor([&] { return m_spi.Has("OnRspOrderInsert 2 last"); }));
    EXPECT_EQ(1, m_front.GetConnectionCount());
}

struct TReleaseInsideCase {
    const char *pszName;
    const char *pszEvent;  // the callback that releases
    bool bFrontCloses;     // after the login, the front closes the connection
};

void PrintTo(const TReleaseInsideCase &c, std::ostream *pOut) {
    *pOut << c.pszName;
}

class TraderApiReleaseInsideTest : public TraderApiThreadsTest,
                                   public testing::WithParamInterface<TReleaseInsideCase> {};

// Release from inside a callback returns at once; the object then ends on
// its own: both threads go, a Join made elsewhere returns 0, and no callback
// comes after the one that released.
TEST_P(TraderApiReleaseInsideTest, ReleaseInsideACallbackEndsTheObjectAfterIt) {
    const TReleaseInsideCase &c = GetParam();
    const int nThreads = ThreadCount();
    CHookedRecorder spi;
    std::atomic<bool> bReleased{false};
    COvixFtdcTraderApi *pApi = nullptr;
    spi.hook = [&](const std::string &event) {
        if (event == c.pszEvent && !bReleased) {
            pApi->Release();
            bReleased = true;
        }
    };
    pApi = NewApi(&spi, m_flowDir.Path(), m_front.GetPort());
    m_apis.pop_back();
    pApi->SubscribePrivate(1);
    pApi->Init();
    std::atomic<int> nJoin{-1};
    std::thread joiner([&] { nJoin = pApi->Join(); });
    if (std::string(c.pszEvent) != "up") {
        ASSERT_TRUE(WaitFor([&] { return spi.Has("up"); }));
        ASSERT_EQ(0, ReqLogin(pApi, 1));
        ASSERT_TRUE(WaitFor([&] { return spi.Has("OnRspUserLogin 1") || bReleased; }));
        if (c.bFrontCloses) {
            m_front.CloseConnections();
        } else if (!bReleased) {
            ASSERT_EQ(0, InsertOrder(pApi, 2));
        }
    }
    EXPECT_TRUE(WaitFor([&] { return bReleased.load(); }));
    joiner.join();
    EXPECT_EQ(0, nJoin);
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() == nThreads; }));
    const std::vector<CHookedRecorder::TCall> calls = spi.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(c.pszEvent, calls.back().event) << "a callback came after Release";
}

INSTANTIATE_TEST_SUITE_P(
    Callbacks, TraderApiReleaseInsideTest,
    testing::Values(TReleaseInsideCase{"OnConnectionUp", "up", false},
                    TReleaseInsideCase{"OnRspUserLogin", "OnRspUserLogin 1", false},
                    TReleaseInsideCase{"OnRtnOrderInsideAPackage", "OnRtnOrder", false},
                    TReleaseInsideCase{"OnConnectionLost", "lost 4097", true}),
    CaseName<TReleaseInsideCase>);

struct TLockedRequestCase {
    const char *pszName;
    const char *pszEvent;  // the callback that waits for the application's lock
    bool bLoginFirst;
    bool bFrontCloses;
    int (*pRequest)(COvixFtdcTraderApi *pApi, int nRequestID);
    int nExpected;
};

void PrintTo(const TLockedRequestCase &c, std::ostream *pOut) {
    *pOut << c.pszName;
}

class TraderApiLockedRequestTest : public TraderApiThreadsTest,
                                   public testing::WithParamInterface<TLockedRequestCase> {};

// The application holds its own lock across a request while a callback waits
// for that lock: the request must not wait for the worker thread.
TEST_P(TraderApiLockedRequestTest, ARequestNeverWaitsForTheWorker) {
    const TLockedRequestCase &c = GetParam();
    CHookedRecorder spi;
    std::mutex applicationLock;
    spi.hook = [&](const std::string &event) {
        if (event == c.pszEvent) {
            std::lock_guard<std::mutex> guard(applicationLock);
        }
    };
    COvixFtdcTraderApi *pApi = NewApi(&spi, m_flowDir.Path(), m_front.GetPort());
    std::unique_lock<std::mutex> held(applicationLock, std::defer_lock);
    if (c.bLoginFirst) {
        pApi->Init();
        ASSERT_TRUE(WaitFor([&] { return spi.Has("up"); }));
        ASSERT_EQ(0, ReqLogin(pApi, 1));
        ASSERT_TRUE(WaitFor([&] { return spi.Has("OnRspUserLogin 1"); }));
        held.lock();
        m_front.CloseConnections();
    } else {
        held.lock();
        pApi->Init();
    }
    ASSERT_TRUE(WaitFor([&] { return spi.Has(c.pszEvent); }));
    // The worker now waits for the lock this thread holds.
    EXPECT_EQ(c.nExpected, c.pRequest(pApi, 5));
    held.unlock();
    if (c.nExpected == 0) {
        EXPECT_TRUE(WaitFor([&] { return spi.Has("OnRspUserLogin 5"); }));
    }
    Release(pApi);  // while the callback object and its lock live
}

INSTANTIATE_TEST_SUITE_P(Requests, TraderApiLockedRequestTest,
                         testing::Values(TLockedRequestCase{"LoginWhileOnConnectionUpWaits", "up",
                                                            false, false, ReqLogin, 0},
                                         TLockedRequestCase{"OrderWhileOnConnectionLostWaits",
                                                            "lost 4097", true, true, InsertOrder,
                                                            -1},
                                         TLockedRequestCase{"LoginWhileOnConnectionLostWaits",
                                                            "lost 4097", true, true, ReqLogin, -1}),
                         CaseName<TLockedRequestCase>);

enum TThreadScenario { SCENARIO_LOSS_AND_RECONNECTION, SCENARIO_ATTEMPT_DURING_RELEASE };

struct TThreadCase {
    const char *pszName;
    TThreadScenario nScenario;
};

void PrintTo(const TThreadCase &c, std::ostream *pOut) {
    *pOut << c.pszName;
}

class TraderApiCallbackThreadTest : public TraderApiThreadsTest,
                                    public testing::WithParamInterface<TThreadCase> {};

// Releases an API object on a thread of its own. However the test ends, the
// object is released and the thread joined when the releaser goes, so it is
// declared after the callback object and the listener the object uses.
class CReleasingThread {
public:
    CReleasingThread() = default;
    CReleasingThread(const CReleasingThread &) = delete;
    CReleasingThread &operator=(const CReleasingThread &) = delete;
    ~CReleasingThread() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
        if (m_pApi != nullptr) {
            m_pApi->Release();
        }
    }

    // The object to release, started or not; the test no longer releases it.
    void Own(COvixFtdcTraderApi *pApi) { m_pApi = pApi; }
    // Starts the release; the id of the releasing thread.
    std::thread::id Start() {
        COvixFtdcTraderApi *pApi = m_pApi;
        m_pApi = nullptr;
        m_thread = std::thread([pApi] { pApi->Release(); });
        return m_thread.get_id();
    }
    void Join() { m_thread.join(); }

private:
    COvixFtdcTraderApi *m_pApi = nullptr;
    std::thread m_thread;
};

// Every callback runs on the one worker thread, but for the loss of the
// connection that Release closes, which runs on the releasing thread; none
// comes while Release ends the threads, and none after it returned.
TEST_P(TraderApiCallbackThreadTest, EveryCallbackRunsOnTheWorkerButTheLastLoss) {
    const TThreadCase &c = GetParam();
    CHookedRecorder spi;
    CSilentListener listener(0);
    const int nThreads = ThreadCount();
    CReleasingThread releaser;
    COvixFtdcTraderApi *pApi = nullptr;
    int nFillersHanging = 0;
    if (c.nScenario == SCENARIO_LOSS_AND_RECONNECTION) {
        pApi = ConnectOwn(spi);
        releaser.Own(pApi);
        ASSERT_TRUE(WaitFor([&] { return ReqLogin(pApi, 1) == 0; }));
        ASSERT_TRUE(WaitFor([&] { return spi.Has("OnRspUserLogin 1"); }));
        ASSERT_EQ(0, InsertOrder(pApi, 2));
        ASSERT_TRUE(WaitFor([&] { return spi.Has("OnRtnTrade"); }));
        m_front.CloseConnections();
        // The next pass comes 5 s later.
        ASSERT_TRUE(WaitFor([&] { return spi.Count("up") == 2; }, std::chrono::seconds(8)));
    } else {
        // The attempt hangs until Release gives it up.
        listener.FillQueue();
        nFillersHanging = listener.CountHangingAttempts();
        pApi = NewApi(&spi, m_flowDir.Path(), listener.GetPort());
        m_apis.pop_back();
        releaser.Own(pApi);
        pApi->Init();
        // Release comes while the attempt is under way.
        ASSERT_TRUE(
            WaitFor([&] { return listener.CountHangingAttempts() == nFillersHanging + 1; }));
        ASSERT_EQ(nThreads + 2, ThreadCount());
    }
    const size_t nBefore = spi.Calls().size();
    const std::thread::id releasingThread = releaser.Start();
    releaser.Join();
    const size_t nAtReturn = spi.Calls().size();
    EXPECT_FALSE(
        WaitFor([&] { return spi.Calls().size() != nAtReturn; }, std::chrono::milliseconds(200)))
        << "a callback came after Release returned";

    const std::vector<CHookedRecorder::TCall> calls = spi.Calls();
    for (size_t i = 0; i < calls.size(); i++) {
        SCOPED_TRACE(calls[i].event);
        if (i < nBefore) {
            EXPECT_EQ(calls[0].thread, calls[i].thread) << "not on the worker";
            EXPECT_NE(std::this_thread::get_id(), calls[i].thread);
        } else {
            EXPECT_EQ("lost 0", calls[i].event) << "during Release";
            EXPECT_EQ(releasingThread, calls[i].thread);
        }
    }
    if (c.nScenario == SCENARIO_LOSS_AND_RECONNECTION) {
        EXPECT_EQ("lost 0", calls.back().event);
    } else {
        // Release gave the attempt up: its socket is closed, and no
        // connection, so no callback, came of it.
        EXPECT_EQ(nFillersHanging, listener.CountHangingAttempts());
        EXPECT_EQ(0u, calls.size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, TraderApiCallbackThreadTest,
    testing::Values(TThreadCase{"LossAndReconnection", SCENARIO_LOSS_AND_RECONNECTION},
                    TThreadCase{"AttemptUnderWayDuringRelease", SCENARIO_ATTEMPT_DURING_RELEASE}),
    CaseName<TThreadCase>);

}  // namespace
