// The topics end to end: what the login asks of every series, the count file
// across runs and trading days, the front's start numbers, sequence gaps and
// market data as the application sees it.
#include <algorithm>
#include <climits>

#include "traderapi_fixture.h"

namespace {

typedef std::vector<std::pair<int, int>> Starts;

class TraderApiTopicsTest : public TraderApiFixture {};

struct TLoginCase {
    const char *pszName;
    int nResumeType;
    int nPrivateStart;  // what the login asks of series 2
};

void PrintTo(const TLoginCase &c, std::ostream *pOut) {
    *pOut << c.pszName;
}

class TraderApiLoginStartsTest : public TraderApiFixture,
                                 public testing::WithParamInterface<TLoginCase> {};

// The request series always resume at their count, 0 on a new connection.
TEST_P(TraderApiLoginStartsTest, LoginAsksEverySeriesByItsResumeType) {
    // An earlier run took 57 private packages after its login on data centre 7.
    m_flowDir.Write("Private.con", CountLine(FRONT_TRADING_DAY_PHASE, 57));
    m_flowDir.Write("TraderApiresume.con", std::string("1,") + FRONT_TRADING_DAY + ",7\n");
    COvixFtdcTraderApi *pApi = Connect(m_spi, GetParam().nResumeType);
    ASSERT_NE(nullptr, pApi);
    ASSERT_TRUE(Login(pApi, m_spi, 1));

    const TFrontReceived login = LastReceived(m_front, TID_ReqUserLogin);
    EXPECT_EQ((Starts{{1, 0}, {2, GetParam().nPrivateStart}, {4, 0}}), LoginStarts(login));
    // The login carries the resume file's trading day (wire offset 0) and data
    // centre (wire offset 242, after the nine text members).
    ASSERT_GE(login.content.size(), 4u + 246u);
    EXPECT_STREQ(FRONT_TRADING_DAY, reinterpret_cast<const char *>(&login.content[4]));
    EXPECT_EQ(7u, LoadBigEndian(&login.content[4 + 242], 4));
}

INSTANTIATE_TEST_SUITE_P(ResumeTypes, TraderApiLoginStartsTest,
                         testing::Values(TLoginCase{"Restart", 0, 0}, TLoginCase{"Resume", 1, 57},
                                         TLoginCase{"Latest", 2, -1}),
                         CaseName<TLoginCase>);

// A front's start number for the private topic, outside every series.
void SendPrivateStart(CFrontSimulator &front, int nStart) {
    front.Send(TID_RtnDisseminationStart, 0, 0, 0, FTDC_CHAIN_LAST,
               [nStart](CFtdcPackage &package) {
                   CFTDOvixDisseminationField start = {PRIVATE_SERIES, nStart};
                   package.AddField(DescriptorOf<CFTDOvixDisseminationField>(), &start);
               });
}

struct TFromZeroCase {
    const char *pszName;
    int nStart;               // the front's start number for the private topic; -1: none
    bool bStartBeforeAnswer;  // sent ahead of the login answer, else after it
};

void PrintTo(const TFromZeroCase &c, std::ostream *pOut) {
    *pOut << c.pszName;
}

class TraderApiFromZeroTest : public TraderApiFixture,
                              public testing::WithParamInterface<TFromZeroCase> {};

// An earlier run took 120 private packages; this one asks the topic from 0.
// Once the login has succeeded the count is 0 and the front's packages from 1
// are taken, unless the front's start number says where the topic starts,
// whether it comes before the login answer or after it.
TEST_P(TraderApiFromZeroTest, RestartAfterAnEarlierRunTakesTheTopicFromTheFrontsStart) {
    const TFromZeroCase &c = GetParam();
    m_flowDir.Write("Private.con", CountLine(FRONT_TRADING_DAY_PHASE, 120));
    m_flowDir.Write("TraderApiresume.con", std::string("1,") + FRONT_TRADING_DAY + ",0\n");
    m_front.SetResponder(
        [&c](CFrontSimulator &front, CFtdcSession *pSession, CFtdcPackage *pRequest) {
            const bool bStart = pRequest->GetTID() == TID_ReqUserLogin && c.nStart >= 0;
            if (bStart && c.bStartBeforeAnswer) {
                SendPrivateStart(front, c.nStart);
            }
            AnswerAsFront(front, pSession, pRequest);
            if (bStart && !c.bStartBeforeAnswer) {
                SendPrivateStart(front, c.nStart);
            }
        });
    COvixFtdcTraderApi *pApi = Connect(m_spi, 0);
    ASSERT_NE(nullptr, pApi);
    ASSERT_TRUE(Login(pApi, m_spi, 1));
    EXPECT_EQ((Starts{{1, 0}, {2, 0}, {4, 0}}),
              LoginStarts(LastReceived(m_front, TID_ReqUserLogin)));
    const int nCount = c.nStart < 0 ? 0 : c.nStart;
    EXPECT_TRUE(WaitFor([&] {
        return m_flowDir.Read("Private.con") == CountLine(FRONT_TRADING_DAY_PHASE, nCount);
    })) << m_flowDir.Read("Private.con");

    const unsigned int nFirst = static_cast<unsigned int>(nCount) + 1;
    for (unsigned int n = nFirst; n < nFirst + 3; n++) {
        SendPrivateOrder(m_front, n);
    }
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("end 2 " + std::to_string(nFirst + 2)); }));
    EXPECT_TRUE(m_spi.Has("OnRtnOrder " + std::to_string(nFirst)));
    EXPECT_EQ(3, m_spi.Count("OnRtnOrder"));
    EXPECT_EQ(0, m_spi.Count("lost"));
    EXPECT_EQ(CountLine(FRONT_TRADING_DAY_PHASE, nCount + 3), m_flowDir.Read("Private.con"));
}

INSTANTIATE_TEST_SUITE_P(Fronts, TraderApiFromZeroTest,
                         testing::Values(TFromZeroCase{"NoStartNumber", -1, false},
                                         TFromZeroCase{"StartNumberAfterTheAnswer", 100, false},
                                         TFromZeroCase{"StartNumberBeforeTheAnswer", 100, true}),
                         CaseName<TFromZeroCase>);

struct TRestartCase {
    const char *pszName;
    const char *pszTradingDay;  // of the second run's login
    int nPhase;                 // then in the count file
    int nCount;
};

void PrintTo(const TRestartCase &c, std::ostream *pOut) {
    *pOut << c.pszName;
}

class TraderApiRestartTest : public TraderApiFixture,
                             public testing::WithParamInterface<TRestartCase> {};

// A second run on the same flow path asks the private topic from where the
// first stopped; a new trading day in its login answer then starts it anew.
TEST_P(TraderApiRestartTest, ResumesAfterTheLastPrivatePackage) {
    const TRestartCase &c = GetParam();
    COvixFtdcTraderApi *pApi = Connect(m_spi, 1);
    ASSERT_NE(nullptr, pApi);
    ASSERT_TRUE(Login(pApi, m_spi, 1));
    m_front.Burst(PRIVATE_SERIES, 1, 120, TID_RtnOrder, 8);
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("end 2 120"); }));
    EXPECT_EQ(CountLine(FRONT_TRADING_DAY_PHASE, 120), m_flowDir.Read("Private.con"));
    Release(pApi);

    m_front.SetResponder(AnswerLoginWith(c.pszTradingDay, AnswerAsFront));
    pApi = Connect(m_otherSpi, 1);
    ASSERT_NE(nullptr, pApi);
    ASSERT_TRUE(Login(pApi, m_otherSpi, 2));
    EXPECT_EQ((Starts{{1, 0}, {2, 120}, {4, 0}}),
              LoginStarts(LastReceived(m_front, TID_ReqUserLogin)));
    EXPECT_EQ(CountLine(c.nPhase, c.nCount), m_flowDir.Read("Private.con"));
    EXPECT_STREQ(c.pszTradingDay, pApi->GetTradingDay());

    // One the client has already taken is dropped; the next one is taken.
    const unsigned int nNext = static_cast<unsigned int>(c.nCount) + 1;
    SendPrivateOrder(m_front, nNext - 1);
    SendPrivateOrder(m_front, nNext);
    ASSERT_TRUE(WaitFor([&] { return m_otherSpi.Has("end 2 " + std::to_string(nNext)); }));
    EXPECT_FALSE(m_otherSpi.Has("start 2 " + std::to_string(nNext - 1)));
    EXPECT_EQ(1, m_otherSpi.Count("OnRtnOrder"));
    EXPECT_EQ(CountLine(c.nPhase, c.nCount + 1), m_flowDir.Read("Private.con"));
}

INSTANTIATE_TEST_SUITE_P(
    TradingDays, TraderApiRestartTest,
    testing::Values(TRestartCase{"SameDay", FRONT_TRADING_DAY, FRONT_TRADING_DAY_PHASE, 120},
                    TRestartCase{"NewDay", "20261223", FRONT_TRADING_DAY_PHASE + 1, 0}),
    CaseName<TRestartCase>);

TEST_F(TraderApiTopicsTest, StartNumbersSetTheCount) {
    COvixFtdcTraderApi *pApi = Connect(m_spi, 2);
    ASSERT_NE(nullptr, pApi);
    ASSERT_TRUE(Login(pApi, m_spi, 1));
    m_front.Send(TID_RtnDisseminationStart, 0, 0, 0, FTDC_CHAIN_LAST, [](CFtdcPackage &package) {
        CFTDOvixDisseminationField unsubscribed = {6, 9};
        CFTDOvixDisseminationField forPrivate = {PRIVATE_SERIES, 300};
        package.AddField(DescriptorOf<CFTDOvixDisseminationField>(), &unsubscribed);
        package.AddField(DescriptorOf<CFTDOvixDisseminationField>(), &forPrivate);
    });
    // Without the start number this one would be a gap.
    SendPrivateOrder(m_front, 301);
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("OnRtnOrder 301"); }));
    EXPECT_EQ(CountLine(FRONT_TRADING_DAY_PHASE, 301), m_flowDir.Read("Private.con"));
}

struct TCountRefusedCase {
    const char *pszName;
    uint16_t wSeries;            // of the start-number package (0: outside every series)
    int nStart;                  // its start number for the private topic
    unsigned int nPackageAfter;  // a private package sent after it (0: none)
    int nKept;                   // the count kept, which the next run asks from
};

void PrintTo(const TCountRefusedCase &c, std::ostream *pOut) {
    *pOut << c.pszName;
}

class TraderApiCountRefusedTest : public TraderApiFixture,
                                  public testing::WithParamInterface<TCountRefusedCase> {};

// What would make the count no count is bad input: the session ends with
// 0xA001, the count file keeps the count and the next run asks from it.
TEST_P(TraderApiCountRefusedTest, CountNeverLeavesZeroToTheLargestInt) {
    const TCountRefusedCase &c = GetParam();
    COvixFtdcTraderApi *pApi = Connect(m_spi, 1);
    ASSERT_NE(nullptr, pApi);
    ASSERT_TRUE(Login(pApi, m_spi, 1));
    SendPrivateOrder(m_front, 1);
    SendPrivateOrder(m_front, 2);
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("OnRtnOrder 2"); }));
    const unsigned int nNumber = c.wSeries == PRIVATE_SERIES ? 3 : 0;
    m_front.Send(TID_RtnDisseminationStart, c.wSeries, nNumber, 0, FTDC_CHAIN_LAST,
                 [&c](CFtdcPackage &package) {
                     CFTDOvixDisseminationField start = {PRIVATE_SERIES, c.nStart};
                     package.AddField(DescriptorOf<CFTDOvixDisseminationField>(), &start);
                 });
    if (c.nPackageAfter != 0) {
        SendPrivateOrder(m_front, c.nPackageAfter);
    }
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("lost 40961"); }));
    EXPECT_EQ(2, m_spi.Count("OnRtnOrder"));
    EXPECT_EQ(CountLine(FRONT_TRADING_DAY_PHASE, c.nKept), m_flowDir.Read("Private.con"));
    Release(pApi);

    pApi = Connect(m_otherSpi, 1);
    ASSERT_NE(nullptr, pApi);
    ASSERT_TRUE(Login(pApi, m_otherSpi, 2));
    EXPECT_EQ((Starts{{1, 0}, {2, c.nKept}, {4, 0}}),
              LoginStarts(LastReceived(m_front, TID_ReqUserLogin)));
}

// The largest int is a count, but the package after it would take the count
// past it. A negative start number is refused with nothing of it applied;
// inside the private series its package was still the topic's third.
INSTANTIATE_TEST_SUITE_P(
    Starts, TraderApiCountRefusedTest,
    testing::Values(TCountRefusedCase{"PackagePastTheLargestInt", 0, INT_MAX, 0x80000000u, INT_MAX},
                    TCountRefusedCase{"MinusOne", 0, -1, 0, 2},
                    TCountRefusedCase{"SmallestInt", 0, INT_MIN, 0, 2},
                    TCountRefusedCase{"MinusOneInsideTheSeries", PRIVATE_SERIES, -1, 0, 3}),
    CaseName<TCountRefusedCase>);

TEST_F(TraderApiTopicsTest, GapOnThePrivateTopicIsNotDeliveredAndDropsTheConnection) {
    COvixFtdcTraderApi *pApi = Connect(m_spi, 1);
    ASSERT_NE(nullptr, pApi);
    ASSERT_TRUE(Login(pApi, m_spi, 1));
    SendPrivateOrder(m_front, 1);
    SendPrivateOrder(m_front, 3);
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("lost 40961"); }));
    EXPECT_TRUE(m_spi.Has("OnRtnOrder 1"));
    EXPECT_FALSE(m_spi.Has("start 2 3"));
    EXPECT_FALSE(m_spi.Has("OnRtnOrder 3"));
    EXPECT_EQ(CountLine(FRONT_TRADING_DAY_PHASE, 1), m_flowDir.Read("Private.con"));
}

// A front that fills every byte of an order return: the application still
// reads each text as zero-terminated, its last byte given up for the zero.
TEST_F(TraderApiTopicsTest, TextsThatTheFrontFillsReachTheCallbackTerminated) {
    COvixFtdcTraderApi *pApi = Connect(m_spi, 1);
    ASSERT_NE(nullptr, pApi);
    ASSERT_TRUE(Login(pApi, m_spi, 1));
    CFTDOvixOrderField order;
    std::memset(&order, '7', sizeof(order));
    m_front.Send(TID_RtnOrder, PRIVATE_SERIES, 1, 0, FTDC_CHAIN_LAST, [&](CFtdcPackage &package) {
        package.AddField(DescriptorOf<CFTDOvixOrderField>(), &order);
    });
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("end 2 1"); }));
    EXPECT_TRUE(m_spi.Has("OnRtnOrder " + std::string(sizeof(order.OrderSysID) - 1, '7')));
}

// A private package numbered behind the count is not delivered, and the
// response log says so; the connection stays.
TEST_F(TraderApiTopicsTest, PackageBehindTheCountIsDroppedWithALogLine) {
    COvixFtdcTraderApi *pApi = NewApi(&m_spi, m_flowDir.Path(), m_front.GetPort());
    ASSERT_EQ(0, pApi->OpenResponseLog(m_flowDir.File("response.log").c_str()));
    pApi->SubscribePrivate(1);
    pApi->Init();
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("up"); }));
    ASSERT_TRUE(Login(pApi, m_spi, 1));
    SendPrivateOrder(m_front, 1);
    SendPrivateOrder(m_front, 1);
    SendPrivateOrder(m_front, 2);
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("OnRtnOrder 2"); }));
    EXPECT_EQ(2, m_spi.Count("OnRtnOrder"));
    EXPECT_EQ(0, m_spi.Count("lost"));
    const std::string log = m_flowDir.Read("response.log");
    EXPECT_NE(std::string::npos,
              log.find(",PackageDropped,SequenceSeries,2,SequenceNumber,1,ExpectedNumber,2,"
                       "TID,0x5033\n"))
        << log;
}

// The application has no market data callback: it sees the package frame
// alone. Full records are logged, merged updates are not.
TEST_F(TraderApiTopicsTest, MarketDataGivesPackagesWithNothingInside) {
    COvixFtdcTraderApi *pApi = NewApi(&m_spi, m_flowDir.Path(), m_front.GetPort());
    ASSERT_EQ(0, pApi->OpenResponseLog(m_flowDir.File("response.log").c_str()));
    pApi->Init();
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("up"); }));
    ASSERT_TRUE(Login(pApi, m_spi, 1));

    // A full record: its topic is the request id.
    m_front.Send(TID_RtnDepthMarketData, 0, 5, 31, FTDC_CHAIN_LAST, [](CFtdcPackage &package) {
        CFTDOvixDepthMarketDataField depth;
        std::memset(&depth, 0, sizeof(depth));
        std::strcpy(depth.InstrumentID, "ab2701");
        depth.LastPrice = 71230.0;
        package.AddField(DescriptorOf<CFTDOvixDepthMarketDataField>(), &depth);
    });
    // An update of parts of it: its topic is the series.
    m_front.Send(TID_RtnMarketDataUpdate, 7, 6, 0, FTDC_CHAIN_LAST, [](CFtdcPackage &package) {
        CFTDOvixMarketDataUpdateTimeField updateTime;
        std::memset(&updateTime, 0, sizeof(updateTime));
        std::strcpy(updateTime.InstrumentID, "ab2701");
        std::strcpy(updateTime.UpdateTime, "09:30:01");
        CFTDOvixMarketDataLastMatchField lastMatch;
        std::memset(&lastMatch, 0, sizeof(lastMatch));
        lastMatch.LastPrice = 71240.0;
        package.AddField(DescriptorOf<CFTDOvixMarketDataUpdateTimeField>(), &updateTime);
        package.AddField(DescriptorOf<CFTDOvixMarketDataLastMatchField>(), &lastMatch);
    });
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("end 7 6"); }));

    const std::vector<std::string> events = m_spi.Events();
    for (const char *pszStart : {"start 31 5", "start 7 6"}) {
        SCOPED_TRACE(pszStart);
        const auto start = std::find(events.begin(), events.end(), pszStart);
        ASSERT_NE(events.end(), start);
        ASSERT_NE(events.end(), start + 1);
        EXPECT_EQ("end" + std::string(pszStart).substr(5), *(start + 1));
    }
    // One line, of the full record.
    const std::string log = m_flowDir.Read("response.log");
    const std::string line = ",OnRtnDepthMarketData,[CFTDOvixDepthMarketDataField,";
    const size_t nFirst = log.find(line);
    EXPECT_NE(std::string::npos, nFirst);
    EXPECT_EQ(nFirst, log.rfind(",OnRtnDepthMarketData,"));
}

}  // namespace
