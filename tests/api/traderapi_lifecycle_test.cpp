// The trader API's life end to end: rate limits as the application meets
// them, the request and response logs, the callback object (none, replaced,
// silenced), two API objects side by side, Release in every state of the
// connection, and what Join and requests do outside a connection.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <regex>
#include <sstream>

#include "platform/osclock.h"
#include "silentlistener.h"
#include "traderapi_fixture.h"

namespace {

class TraderApiLifecycleTest : public TraderApiFixture {};

// Answers an order insertion with its response alone, at once.
void AnswerOrderInsert(CFrontSimulator &front, CFtdcSession *, CFtdcPackage *pRequest) {
    if (pRequest->GetTID() != TID_ReqOrderInsert) {
        return;
    }
    CFTDOvixInputOrderField order;
    std::memset(&order, 0, sizeof(order));
    pRequest->GetSingleField(DescriptorOf<CFTDOvixInputOrderField>(), &order);
    CFTDOvixRspInfoField ok;
    std::memset(&ok, 0, sizeof(ok));
    front.Send(TID_RspOrderInsert, pRequest->GetSequenceSeries(), pRequest->GetSequenceNumber(),
               pRequest->GetRequestId(), FTDC_CHAIN_LAST, [&](CFtdcPackage &package) {
                   package.AddField(DescriptorOf<CFTDOvixInputOrderField>(), &order);
                   package.AddField(DescriptorOf<CFTDOvixRspInfoField>(), &ok);
               });
}

// An answer without records on the series, as the front numbers it.
void SendAnswer(CFrontSimulator &front, unsigned int nTid, uint16_t wSeries, unsigned int nNumber,
                int nRequestID, char chChain) {
    front.Send(nTid, wSeries, nNumber, static_cast<unsigned int>(nRequestID), chChain,
               [](CFtdcPackage &package) {
                   CFTDOvixRspInfoField ok;
                   std::memset(&ok, 0, sizeof(ok));
                   package.AddField(DescriptorOf<CFTDOvixRspInfoField>(), &ok);
               });
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The local date as the logs write it.
std::string Today() {
    unsigned int nSeconds = 0;
    int nMilliseconds = 0;
    OsWallClock(&nSeconds, &nMilliseconds);
    const OsLocalTime local = OsLocalTimeOf(nSeconds);
    char szDate[16];
    std::snprintf(szDate, sizeof(szDate), "%04d%02d%02d", local.nYear, local.nMonth, local.nDay);
    return szDate;
}

struct TAwaitCase {
    const char *pszName;
    uint16_t wSeries;
    int nMaxAwaited;
    int (*pRequest)(COvixFtdcTraderApi *pApi, int nRequestID);
    unsigned int nResponseTid;
    const char *pszResponse;
};

int QueryExchange(COvixFtdcTraderApi *pApi, int nRequestID) {
    CFTDOvixQryExchangeField query = {"EXA"};
    return pApi->ReqQryExchange(&query, nRequestID);
}

void PrintTo(const TAwaitCase &c, std::ostream *pOut) {
    *pOut << c.pszName;
}

class TraderApiAwaitTest : public TraderApiFixture,
                           public testing::WithParamInterface<TAwaitCase> {};

// Requests that wait for their answer hold their series back; the last
// package of an answer lets the next one go, a package that continues the
// answer does not.
TEST_P(TraderApiAwaitTest, UnansweredRequestsHoldTheSeriesBack) {
    const TAwaitCase &c = GetParam();
    m_front.SetResponder(AnswerLoginWith(FRONT_TRADING_DAY, nullptr));
    COvixFtdcTraderApi *pApi = Connect(m_spi, 2);
    ASSERT_NE(nullptr, pApi);
    ASSERT_TRUE(Login(pApi, m_spi, 1));
    int nRequestID = 10;
    for (int i = 0; i < c.nMaxAwaited; i++) {
        ASSERT_EQ(0, c.pRequest(pApi, nRequestID++)) << i;
    }
    EXPECT_EQ(-2, c.pRequest(pApi, nRequestID++));

    SendAnswer(m_front, c.nResponseTid, c.wSeries, 1, 10, FTDC_CHAIN_CONTINUE);
    ASSERT_TRUE(WaitFor([&] { return m_spi.Count(c.pszResponse) == 1; }));
    EXPECT_EQ(-2, c.pRequest(pApi, nRequestID++));

    SendAnswer(m_front, c.nResponseTid, c.wSeries, 2, 10, FTDC_CHAIN_LAST);
    ASSERT_TRUE(WaitFor([&] { return m_spi.Count(c.pszResponse) == 2; }));
    // The per-second limit may still refuse it, the awaited limit may not.
    const int nAfterAnswer = c.pRequest(pApi, nRequestID++);
    EXPECT_TRUE(nAfterAnswer == 0 || nAfterAnswer == -3) << nAfterAnswer;
    if (nAfterAnswer == 0) {
        EXPECT_EQ(-2, c.pRequest(pApi, nRequestID++));
    }
}

INSTANTIATE_TEST_SUITE_P(Series, TraderApiAwaitTest,
                         testing::Values(TAwaitCase{"Queries", 4, 1, QueryExchange,
                                                    TID_RspQryExchange, "OnRspQryExchange"},
                                         TAwaitCase{"Orders", 1, 200, InsertOrder,
                                                    TID_RspOrderInsert, "OnRspOrderInsert"}),
                         CaseName<TAwaitCase>);

// Orders answered at once go out at up to 500 in one second of the
// library's monotonic clock. The orders go on until a second has refused some
// and the next has accepted again. The test brackets every call with its own
// monotonic readings, since the library's seconds need not line up with them
// nor with the seconds the request log shows. A machine that cannot send 501
// in a second only meets the upper bound.
TEST_F(TraderApiLifecycleTest, AnsweredOrdersAreLimitedTo500PerSecond) {
    m_front.SetResponder(AnswerLoginWith(FRONT_TRADING_DAY, AnswerOrderInsert));
    COvixFtdcTraderApi *pApi = NewApi(&m_spi, m_flowDir.Path(), m_front.GetPort());
    ASSERT_EQ(0, pApi->OpenRequestLog(m_flowDir.File("request.log").c_str()));
    pApi->Init();
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("up"); }));
    ASSERT_TRUE(Login(pApi, m_spi, 1));

    // Fewer than 200 unanswered at any time, so the awaited limit never bites.
    typedef std::chrono::steady_clock Clock;
    struct TCall {
        int nResult;
        Clock::time_point before;
        Clock::time_point after;
    };
    std::vector<TCall> calls;
    std::vector<Clock::time_point> acceptedAfter;  // of the accepted calls, in order
    std::vector<Clock::time_point> acceptedBefore;
    bool bRefused = false;
    bool bAcceptedAgain = false;
    auto deadline = Clock::now() + std::chrono::seconds(3);
    while (!bAcceptedAgain && Clock::now() < deadline) {
        ASSERT_TRUE(WaitFor([&] {
            return static_cast<int>(acceptedAfter.size()) - m_spi.Count("OnRspOrderInsert") < 150;
        }));
        const Clock::time_point before = Clock::now();
        const int nResult = InsertOrder(pApi, 100 + static_cast<int>(calls.size()));
        calls.push_back({nResult, before, Clock::now()});
        if (nResult == 0) {
            acceptedBefore.push_back(calls.back().before);
            acceptedAfter.push_back(calls.back().after);
        }
        if (nResult == -3 && !bRefused) {
            bRefused = true;
            deadline = Clock::now() + std::chrono::seconds(2);
        }
        bAcceptedAgain = bRefused && nResult == 0;
    }
    EXPECT_EQ(bRefused, bAcceptedAgain) << "the next second accepts again";

    const std::vector<std::string> lines = Lines(m_flowDir.Read("request.log"));
    ASSERT_EQ(calls.size(), lines.size());
    const auto SECOND = std::chrono::seconds(1);
    for (size_t i = 0; i < calls.size(); i++) {
        SCOPED_TRACE("call " + std::to_string(i) + ": " + lines[i].substr(0, 40));
        const int nResult = calls[i].nResult;
        ASSERT_TRUE(nResult == 0 || nResult == -3) << nResult;
        ASSERT_GT(lines[i].size(), 17u);
        const std::string head = ",ReqOrderInsert," + std::to_string(nResult) + ",[";
        EXPECT_EQ(0, lines[i].compare(17, head.size(), head));
        if (nResult == -3) {
            // The refusing second began less than a second before this call
            // and already holds 500 accepted ones.
            const auto pFirstInSecond = std::upper_bound(acceptedAfter.begin(), acceptedAfter.end(),
                                                         calls[i].before - SECOND);
            const auto nAcceptedBefore =
                std::lower_bound(acceptedAfter.begin(), acceptedAfter.end(), calls[i].after) -
                pFirstInSecond;
            ASSERT_GE(nAcceptedBefore, 500) << "refused before 500 in its second";
        }
    }
    // 1001 accepted calls take at least three seconds of 500: more than one
    // second passes from the first to the last.
    for (size_t k = 0; k + 1000 < acceptedAfter.size(); k++) {
        ASSERT_GT(acceptedAfter[k + 1000] - acceptedBefore[k], SECOND)
            << "more than 500 in one second at accepted call " << k;
    }
}

// The time text, then the name and the result (requests) or the information
// part (responses), then the record; no password in the clear anywhere.
TEST_F(TraderApiLifecycleTest, LogLinesCarryTimeNameResultAndRecord) {
    const std::string today = Today();
    COvixFtdcTraderApi *pApi = NewApi(&m_spi, m_flowDir.Path(), m_front.GetPort());
    ASSERT_EQ(0, pApi->OpenRequestLog(m_flowDir.File("request.log").c_str()));
    ASSERT_EQ(0, pApi->OpenResponseLog(m_flowDir.File("response.log").c_str()));
    pApi->SubscribePrivate(1);
    pApi->Init();
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("up"); }));
    ASSERT_TRUE(Login(pApi, m_spi, 1));
    ASSERT_EQ(0, InsertOrder(pApi, 7));
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("end 2 2"); }));
    CFTDOvixUserPasswordUpdateField update;
    std::memset(&update, 0, sizeof(update));
    std::strcpy(update.BrokerID, "0001");
    std::strcpy(update.UserID, "u1");
    std::strcpy(update.OldPassword, "oldsecret");
    std::strcpy(update.NewPassword, "newsecret");
    ASSERT_EQ(0, pApi->ReqUserPasswordUpdate(&update, 8));
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("OnRspUserPasswordUpdate 8 last"); }));

    // Per line: what follows the time text, and a member that must show.
    const std::string password =
        "[CFTDOvixUserPasswordUpdateField,BrokerID,0001,UserID,u1,OldPassword,***,NewPassword,***]";
    const struct {
        const char *pszFile;
        std::vector<std::pair<std::string, std::string>> lines;
    } logs[] = {
        {"request.log",
         {{",ReqOrderInsert,0,[CFTDOvixInputOrderField,BrokerID,0001,", ",InstrumentID,ab2701,"},
          {",ReqUserPasswordUpdate,0," + password, ""}}},
        {"response.log",
         {{",OnRspUserLogin,0,,[CFTDOvixRspUserLoginField,TradingDay,20261222,", ""},
          {",OnRspOrderInsert,0,,[CFTDOvixInputOrderField,BrokerID,0001,", ",InstrumentID,ab2701,"},
          {",OnRtnOrder,[CFTDOvixOrderField,", ",OrderSysID,1,"},
          {",OnRtnTrade,[CFTDOvixTradeField,", ",TradeID,1,"},
          {",OnRspUserPasswordUpdate,0,," + password, ""}}},
    };
    const std::regex timeText("\\d{8} \\d{2}:\\d{2}:\\d{2}");
    for (const auto &log : logs) {
        SCOPED_TRACE(log.pszFile);
        const std::string text = m_flowDir.Read(log.pszFile);
        EXPECT_EQ(std::string::npos, text.find("secret"));
        const std::vector<std::string> lines = Lines(text);
        ASSERT_EQ(log.lines.size(), lines.size()) << text;
        for (size_t i = 0; i < lines.size(); i++) {
            const std::string &line = lines[i];
            ASSERT_GT(line.size(), 17u) << line;
            EXPECT_TRUE(std::regex_match(line.substr(0, 17), timeText)) << line;
            // The event loop's time: today, unless midnight passed meanwhile.
            const std::string date = line.substr(0, 8);
            EXPECT_TRUE(date == today || date == Today()) << date;
            EXPECT_EQ(0, line.compare(17, log.lines[i].first.size(), log.lines[i].first)) << line;
            EXPECT_NE(std::string::npos, line.find(log.lines[i].second)) << line;
            EXPECT_EQ(']', line.back()) << line;
        }
    }
}

TEST_F(TraderApiLifecycleTest, WithoutCallbackObjectPackagesAreStillProcessed) {
    COvixFtdcTraderApi *pApi = NewApi(nullptr, m_flowDir.Path(), m_front.GetPort());
    ASSERT_EQ(0, pApi->OpenResponseLog(m_flowDir.File("response.log").c_str()));
    pApi->SubscribePrivate(1);
    pApi->Init();
    // Nothing reports the connection: the login is refused until it is up.
    ASSERT_TRUE(WaitFor([&] { return ReqLogin(pApi, 1) == 0; }));
    ASSERT_TRUE(WaitFor([&] {
        return m_flowDir.Read("response.log").find(",OnRspUserLogin,") != std::string::npos;
    }));
    ASSERT_EQ(0, InsertOrder(pApi, 2));
    ASSERT_TRUE(WaitFor(
        [&] { return m_flowDir.Read("Private.con") == CountLine(FRONT_TRADING_DAY_PHASE, 2); }));
    const std::string log = m_flowDir.Read("response.log");
    for (const char *pszName : {",OnRspOrderInsert,0,,", ",OnRtnOrder,", ",OnRtnTrade,"}) {
        EXPECT_NE(std::string::npos, log.find(pszName)) << pszName;
    }
    EXPECT_EQ(std::string("1,") + FRONT_TRADING_DAY + ",0\n",
              m_flowDir.Read("TraderApiresume.con"));
}

TEST_F(TraderApiLifecycleTest, SetCallbackRedirectsTheFollowingCallbacksAndNullSilencesThem) {
    COvixFtdcTraderApi *pApi = Connect(m_spi, 1);
    ASSERT_NE(nullptr, pApi);
    ASSERT_TRUE(Login(pApi, m_spi, 1));
    ASSERT_EQ(0, InsertOrder(pApi, 2));
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("end 2 2"); }));
    const size_t nFirst = m_spi.Size();

    pApi->SetCallback(&m_otherSpi);
    ASSERT_EQ(0, InsertOrder(pApi, 3));
    ASSERT_TRUE(WaitFor([&] { return m_otherSpi.Has("end 2 4"); }));
    EXPECT_EQ((std::vector<std::string>{"OnRspOrderInsert 3 last", "start 2 3", "OnRtnOrder 1",
                                        "end 2 3", "start 2 4", "OnRtnTrade", "end 2 4"}),
              m_otherSpi.Events());
    EXPECT_EQ(nFirst, m_spi.Size());

    pApi->SetCallback(nullptr);
    ASSERT_EQ(0, InsertOrder(pApi, 4));
    ASSERT_TRUE(WaitFor(
        [&] { return m_flowDir.Read("Private.con") == CountLine(FRONT_TRADING_DAY_PHASE, 6); }));
    EXPECT_EQ(nFirst, m_spi.Size());
    EXPECT_EQ(7u, m_otherSpi.Size());

    pApi->SetCallback(&m_spi);
    ASSERT_EQ(0, InsertOrder(pApi, 5));
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("end 2 8"); }));
    EXPECT_TRUE(m_spi.Has("OnRspOrderInsert 5 last"));
    EXPECT_FALSE(m_spi.Has("OnRspOrderInsert 4 last"));
}

TEST_F(TraderApiLifecycleTest, TwoApiObjectsConnectIndependently) {
    // The second front is given its responder before it starts.
    m_otherFront.SetResponder(AnswerAsFront);
    ASSERT_TRUE(m_otherFront.Start());
    COvixFtdcTraderApi *pFirst = Connect(m_spi, 1);
    COvixFtdcTraderApi *pSecond = Connect(m_otherSpi, 1, m_otherFront, m_flowDir.File("other_"));
    ASSERT_NE(nullptr, pFirst);
    ASSERT_NE(nullptr, pSecond);
    ASSERT_TRUE(Login(pFirst, m_spi, 1));
    ASSERT_TRUE(Login(pSecond, m_otherSpi, 2));
    ASSERT_EQ(0, InsertOrder(pFirst, 11));
    ASSERT_EQ(0, InsertOrder(pSecond, 22));
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("end 2 2") && m_otherSpi.Has("end 2 2"); }));

    EXPECT_TRUE(m_spi.Has("OnRspOrderInsert 11 last"));
    EXPECT_FALSE(m_spi.Has("OnRspOrderInsert 22 last"));
    EXPECT_TRUE(m_otherSpi.Has("OnRspOrderInsert 22 last"));
    EXPECT_FALSE(m_otherSpi.Has("OnRspOrderInsert 11 last"));
    for (const CFrontSimulator *pFront : {&m_front, &m_otherFront}) {
        EXPECT_EQ(1, CountReceived(*pFront, TID_ReqUserLogin));
        EXPECT_EQ(1, CountReceived(*pFront, TID_ReqOrderInsert));
    }
    EXPECT_EQ(11u, LastReceived(m_front, TID_ReqOrderInsert).header.RequestId);
    EXPECT_EQ(22u, LastReceived(m_otherFront, TID_ReqOrderInsert).header.RequestId);
    EXPECT_EQ(CountLine(FRONT_TRADING_DAY_PHASE, 2), m_flowDir.Read("Private.con"));
    EXPECT_EQ(CountLine(FRONT_TRADING_DAY_PHASE, 2), m_flowDir.Read("other_Private.con"));

    // Losing one connection leaves the other at work.
    m_front.CloseConnections();
    ASSERT_TRUE(WaitFor([&] { return m_spi.Count("lost") == 1; }));
    EXPECT_EQ(-1, InsertOrder(pFirst, 12));
    ASSERT_EQ(0, InsertOrder(pSecond, 23));
    ASSERT_TRUE(WaitFor([&] { return m_otherSpi.Has("OnRspOrderInsert 23 last"); }));
    EXPECT_EQ(0, m_otherSpi.Count("lost"));
}

enum TFrontKind {
    FRONT_CONNECTED,
    FRONT_NOTHING_LISTENS,
    FRONT_SILENT,
    FRONT_CONNECT_HANGS,
    FRONT_NEVER_READS
};

struct TReleaseCase {
    const char *pszName;
    TFrontKind nKind;
};

void PrintTo(const TReleaseCase &c, std::ostream *pOut) {
    *pOut << c.pszName;
}

class TraderApiReleaseTest : public TraderApiFixture,
                             public testing::WithParamInterface<TReleaseCase> {};

// Release stops both threads of the object and frees it within 1 s, however
// far the connection has got: an attempt under way is given up, and output
// that a front does not take is not waited for long.
TEST_P(TraderApiReleaseTest, ReleaseReturnsPromptlyAndLeavesNoThread) {
    const TReleaseCase &c = GetParam();
    // A front that never reads takes a few kilobytes of what is sent to it.
    CSilentListener listener(c.nKind == FRONT_CONNECT_HANGS ? 0 : 5,
                             c.nKind == FRONT_NEVER_READS ? 4096 : 0);
    ASSERT_NE(0, listener.GetPort());
    if (c.nKind == FRONT_NOTHING_LISTENS) {
        listener.Close();
    } else if (c.nKind == FRONT_CONNECT_HANGS) {
        listener.FillQueue();
    }
    const int nHangingBefore = listener.CountHangingAttempts();
    const int nThreads = ThreadCount();
    COvixFtdcTraderApi *pApi =
        NewApi(&m_spi, m_flowDir.Path(),
               c.nKind == FRONT_CONNECTED ? m_front.GetPort() : listener.GetPort());
    pApi->SubscribePrivate(1);
    pApi->Init();
    EXPECT_EQ(nThreads + 2, ThreadCount());  // the worker and the connect thread
    if (c.nKind == FRONT_CONNECT_HANGS) {
        ASSERT_TRUE(WaitFor([&] { return listener.CountHangingAttempts() == nHangingBefore + 1; }));
    } else if (c.nKind != FRONT_NOTHING_LISTENS) {
        ASSERT_TRUE(WaitFor([&] { return m_spi.Has("up"); }));
    }
    if (c.nKind == FRONT_CONNECTED) {
        ASSERT_TRUE(Login(pApi, m_spi, 1));
    } else if (c.nKind == FRONT_NEVER_READS) {
        // Far more than the front takes: the rest stays queued in the library.
        EXPECT_EQ(0, ReqLogin(pApi, 1));
        for (int i = 0; i < 200; i++) {
            EXPECT_EQ(0, InsertOrder(pApi, 10 + i));
        }
    }

    const auto start = std::chrono::steady_clock::now();
    Release(pApi);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 1000);
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() == nThreads; }, std::chrono::seconds(1)))
        << ThreadCount() << " threads, " << nThreads << " before";
    // The attempt given up has closed its socket.
    EXPECT_EQ(nHangingBefore, listener.CountHangingAttempts());
}

INSTANTIATE_TEST_SUITE_P(Fronts, TraderApiReleaseTest,
                         testing::Values(TReleaseCase{"Connected", FRONT_CONNECTED},
                                         TReleaseCase{"NothingListens", FRONT_NOTHING_LISTENS},
                                         TReleaseCase{"AcceptsButNeverAnswers", FRONT_SILENT},
                                         TReleaseCase{"ConnectHangs", FRONT_CONNECT_HANGS},
                                         TReleaseCase{"FrontNeverReads", FRONT_NEVER_READS}),
                         CaseName<TReleaseCase>);

TEST_F(TraderApiLifecycleTest, JoinBeforeInitAndRequestsAfterTheConnectionFail) {
    COvixFtdcTraderApi *pApi = NewApi(&m_spi, m_flowDir.Path(), m_front.GetPort());
    EXPECT_EQ(1, pApi->Join());  // no worker thread yet
    pApi->SubscribePrivate(1);
    pApi->Init();
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("up"); }));
    ASSERT_TRUE(Login(pApi, m_spi, 1));
    // The front goes for good, so no reconnection can come in between.
    m_front.Stop();
    ASSERT_TRUE(WaitFor([&] { return m_spi.Count("lost") == 1; }));

    CFTDOvixReqUserLogoutField logout = {"0001", "u1"};
    CFTDOvixDisseminationField topic = {PRIVATE_SERIES, 0};
    CFTDOvixQryOrderField queryOrder;
    std::memset(&queryOrder, 0, sizeof(queryOrder));
    const struct {
        const char *pszName;
        std::function<int()> request;
    } requests[] = {
        {"ReqUserLogin", [&] { return ReqLogin(pApi, 2); }},
        {"ReqUserLogout", [&] { return pApi->ReqUserLogout(&logout, 3); }},
        {"ReqOrderInsert", [&] { return InsertOrder(pApi, 4); }},
        {"ReqSubscribeTopic", [&] { return pApi->ReqSubscribeTopic(&topic, 5); }},
        {"ReqQryOrder", [&] { return pApi->ReqQryOrder(&queryOrder, 6); }},
        {"ReqQryExchange", [&] { return QueryExchange(pApi, 7); }},
    };
    for (const auto &r : requests) {
        EXPECT_EQ(-1, r.request()) << r.pszName;
    }
}

}  // namespace
