// The engine through its own callback interface against the scripted front:
// what Release writes of the queue to a front that pauses its reading, a
// topic subscribed by its series number, and the list forms of market data
// subscription with their answers.
#include "ovixuserapi/traderapiengine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "api/eventlines.h"
#include "engineorders.h"
#include "flowdir.h"
#include "frontkit.h"
#include "ftdcprotocol/ftdpackagedefines.h"
#include "steppedclock.h"
#include "waitfor.h"

namespace {

typedef std::vector<std::pair<int, int>> Starts;

// The engine's callbacks as lines: "up", "lost <reason>", "start <topic>
// <number>", "end <topic> <number>", "OnRtnOrder <OrderSysID>", "<response>
// <request id>[ last]" and, for market data, "<response> <instrument>
// <request id>[ last]".
class CEngineRecorder : public CUserApiCallback, public CEventLines {
public:
    void OnConnectionUp() override { Add("up"); }
    void OnConnectionLost(int nReason) override { Add("lost " + std::to_string(nReason)); }
    void OnPackageStart(int nTopicID, int nSequenceNo) override {
        Add("start " + std::to_string(nTopicID) + " " + std::to_string(nSequenceNo));
    }
    void OnPackageEnd(int nTopicID, int nSequenceNo) override {
        Add("end " + std::to_string(nTopicID) + " " + std::to_string(nSequenceNo));
    }
    void OnRtnOrder(CFTDOvixOrderField *pOrder) override {
        Add(std::string("OnRtnOrder ") + pOrder->OrderSysID);
    }
    void OnRspUserLogin(CFTDOvixRspUserLoginField *, CFTDOvixRspInfoField *, int nRequestID,
                        bool bIsLast) override {
        AddResponse("OnRspUserLogin", nRequestID, bIsLast);
    }
    void OnRspOrderInsert(CFTDOvixInputOrderField *, CFTDOvixRspInfoField *, int nRequestID,
                          bool bIsLast) override {
        AddResponse("OnRspOrderInsert", nRequestID, bIsLast);
    }
    void OnRspSubMarketData(CFTDOvixSpecificInstrumentField *pInstrument, CFTDOvixRspInfoField *,
                            int nRequestID, bool bIsLast) override {
        AddResponse(std::string("OnRspSubMarketData ") + Id(pInstrument), nRequestID, bIsLast);
    }
    void OnRspUnSubMarketData(CFTDOvixSpecificInstrumentField *pInstrument, CFTDOvixRspInfoField *,
                              int nRequestID, bool bIsLast) override {
        AddResponse(std::string("OnRspUnSubMarketData ") + Id(pInstrument), nRequestID, bIsLast);
    }

private:
    static std::string Id(const CFTDOvixSpecificInstrumentField *pInstrument) {
        return pInstrument != nullptr ? pInstrument->InstrumentID : "none";
    }
    void AddResponse(const std::string &name, int nRequestID, bool bIsLast) {
        Add(name + " " + std::to_string(nRequestID) + (bIsLast ? " last" : ""));
    }
};

// An order return on the series, numbered nNumber, whose OrderSysID is the
// number.
void SendOrderReturn(CFrontSimulator &front, uint16_t wSeries, unsigned int nNumber) {
    CFTDOvixOrderField order;
    std::memset(&order, 0, sizeof(order));
    std::snprintf(order.OrderSysID, sizeof(order.OrderSysID), "%u", nNumber);
    front.Send(TID_RtnOrder, wSeries, nNumber, 0, FTDC_CHAIN_LAST, [&](CFtdcPackage &package) {
        package.AddField(DescriptorOf<CFTDOvixOrderField>(), &order);
    });
}

// Engines on the test's flow directory and stepped clock, with the scripted
// front; the one running is released at the end unless the test has
// released it.
class TraderApiEngineTest : public testing::Test {
protected:
    void SetUp() override {
        m_front.SetResponder(AnswerAsFront);
        ASSERT_TRUE(m_front.Start());
    }
    void TearDown() override {
        if (m_pEngine != nullptr) {
            Release();
        }
        m_front.Stop();
    }
    // A new engine with the callback object, not yet started.
    CTraderApiEngine *NewEngine(CEngineRecorder *pRecorder) {
        m_pEngine = CTraderApiEngine::Create(m_flowDir.Path(), "TraderApi", &m_clock);
        m_pEngine->SetCallback(pRecorder);
        m_pEngine->AddFront(("tcp://127.0.0.1:" + std::to_string(m_front.GetPort())).c_str());
        return m_pEngine;
    }
    // Starts the engine; true once it is connected.
    bool Start(CEngineRecorder *pRecorder) {
        m_pEngine->Init(39900);
        return WaitFor([&] { return pRecorder->Has("up"); });
    }
    // True once the login is answered.
    bool Login(CEngineRecorder *pRecorder, int nRequestID) {
        CFTDOvixReqUserLoginField login;
        std::memset(&login, 0, sizeof(login));
        std::strcpy(login.BrokerID, "0001");
        std::strcpy(login.UserID, "u1");
        return m_pEngine->ReqUserLogin(&login, nRequestID) == 0 && WaitFor([&] {
                   return pRecorder->Has("OnRspUserLogin " + std::to_string(nRequestID) + " last");
               });
    }
    void Release() {
        m_pEngine->Release();
        m_pEngine = nullptr;
    }

    CFlowDirectory m_flowDir;
    CSteppedClock m_clock;
    CFrontSimulator m_front;
    CEngineRecorder m_spi;
    CEngineRecorder m_otherSpi;
    CTraderApiEngine *m_pEngine = nullptr;
};

}  // namespace

// The front stops reading for 0.5 s while the application queues 1000 orders
// and its logout, then releases the engine: reading again, the front gets
// them all, and the connection ends in order.
TEST_F(TraderApiEngineTest, ReleaseWritesTheQueueWhileTheFrontTakesIt) {
    m_front.SetResponder(nullptr);  // the test answers
    NewEngine(&m_spi);
    ASSERT_TRUE(Start(&m_spi));
    const auto pauseStart = std::chrono::steady_clock::now();
    m_front.PauseReading(500);
    // The orders, then the logout; a request refused because as many await
    // their answers as may has the front answer them ahead of reading them.
    const int ORDERS = 1000;
    CFTDOvixReqUserLogoutField logout = {"0001", "u1"};
    int nQueued = 0;
    int nAnswered = 0;
    while (nQueued <= ORDERS) {
        const int nResult = nQueued < ORDERS ? InsertOrder(m_pEngine, nQueued)
                                             : m_pEngine->ReqUserLogout(&logout, nQueued);
        if (nResult == 0) {
            nQueued++;
        } else if (nResult == -3) {
            m_clock.Advance(1000);  // the next second
        } else {
            ASSERT_EQ(-2, nResult);
            m_front.Execute([&] {
                for (; nAnswered < nQueued; nAnswered++) {
                    m_front.Send(TID_RspOrderInsert, CTraderApiEngine::DIALOG_SERIES,
                                 static_cast<unsigned int>(nAnswered) + 1,
                                 static_cast<unsigned int>(nAnswered), FTDC_CHAIN_LAST,
                                 [](CFtdcPackage &) {});
                }
            });
            ASSERT_TRUE(WaitFor([&] { return m_spi.Count("OnRspOrderInsert") == nAnswered; }));
        }
    }
    // Until shortly before it reads again, the front goes on sending (each
    // package waits for a turn of its loop), which
    // the released engine no longer reads: its close resets the connection,
    // and the system then drops what the front has not acknowledged.
    std::thread sender([&] {
        while (std::chrono::steady_clock::now() - pauseStart < std::chrono::milliseconds(400)) {
            m_front.Send(TID_RtnDepthMarketData, 0, 0, 0, FTDC_CHAIN_LAST, [](CFtdcPackage &) {});
        }
    });
    const auto start = std::chrono::steady_clock::now();
    Release();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    sender.join();

    EXPECT_TRUE(WaitFor([&] { return CountReceived(m_front, TID_ReqUserLogout) == 1; }))
        << CountReceived(m_front, TID_ReqOrderInsert) << " orders received";
    EXPECT_EQ(ORDERS, CountReceived(m_front, TID_ReqOrderInsert));
    EXPECT_TRUE(m_spi.Has("lost 0"));
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 3000);
}

namespace {

const uint16_t NUMBERED_SERIES = 10;  // counted in "0000000a.con"

// With a new trading day (true) or on the same day.
class TraderApiEngineSeriesRestartTest : public TraderApiEngineTest,
                                         public testing::WithParamInterface<bool> {};

}  // namespace

// Topics subscribed by number beside a named one: the login asks every series
// in ascending order, each by its resume type; the count of series 10 is in
// "0000000a.con", from which a second run resumes, unless its login answer
// brings a new trading day, which starts it at 0.
TEST_P(TraderApiEngineSeriesRestartTest, ASeriesByNumberResumesFromItsCountFile) {
    const bool bNewDay = GetParam();
    const int nPhase = FRONT_TRADING_DAY_PHASE + (bNewDay ? 1 : 0);
    const int nCount = bNewDay ? 0 : 3;
    const auto subscribe = [](CTraderApiEngine *pEngine) {
        EXPECT_EQ(0, pEngine->SubscribeSeries(NUMBERED_SERIES, 1));
        EXPECT_EQ(0, pEngine->SubscribeSeries(7, 2));
        pEngine->SubscribePrivate(0);
    };
    subscribe(NewEngine(&m_spi));
    ASSERT_TRUE(Start(&m_spi));
    ASSERT_TRUE(Login(&m_spi, 1));
    EXPECT_EQ((Starts{{1, 0}, {2, 0}, {4, 0}, {7, -1}, {10, 0}}),
              LoginStarts(LastReceived(m_front, TID_ReqUserLogin)));
    for (unsigned int n = 1; n <= 3; n++) {
        SendOrderReturn(m_front, NUMBERED_SERIES, n);
    }
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("end 10 3"); }));
    EXPECT_TRUE(m_spi.Has("OnRtnOrder 1"));
    EXPECT_EQ(CountLine(FRONT_TRADING_DAY_PHASE, 3), m_flowDir.Read("0000000a.con"));
    EXPECT_EQ(CountLine(FRONT_TRADING_DAY_PHASE, 0), m_flowDir.Read("00000007.con"));
    Release();

    m_front.SetResponder(AnswerLoginWith(bNewDay ? "20261223" : FRONT_TRADING_DAY, AnswerAsFront));
    subscribe(NewEngine(&m_otherSpi));
    ASSERT_TRUE(Start(&m_otherSpi));
    ASSERT_TRUE(Login(&m_otherSpi, 2));
    EXPECT_EQ((Starts{{1, 0}, {2, 0}, {4, 0}, {7, -1}, {10, 3}}),
              LoginStarts(LastReceived(m_front, TID_ReqUserLogin)));
    EXPECT_EQ(CountLine(nPhase, nCount), m_flowDir.Read("0000000a.con"));
    const unsigned int nNext = static_cast<unsigned int>(nCount) + 1;
    SendOrderReturn(m_front, NUMBERED_SERIES, nNext);
    ASSERT_TRUE(WaitFor([&] { return m_otherSpi.Has("end 10 " + std::to_string(nNext)); }));
    EXPECT_EQ(CountLine(nPhase, nCount + 1), m_flowDir.Read("0000000a.con"));
    EXPECT_EQ(0, m_otherSpi.Count("lost"));
}

INSTANTIATE_TEST_SUITE_P(TradingDays, TraderApiEngineSeriesRestartTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             return info.param ? "NewDay" : "SameDay";
                         });

// A second subscription of a series keeps its receiver and file and takes the
// new resume type; the front's start number then sets its count. Numbers
// that are no topic are refused and leave no file.
TEST_F(TraderApiEngineTest, ASeriesByNumberTakesTheLastResumeTypeAndTheFrontsStartNumber) {
    NewEngine(&m_spi);
    for (int nSeries : {0, 1, 4, -1, 65536}) {
        EXPECT_EQ(-1, m_pEngine->SubscribeSeries(nSeries, 1)) << nSeries;
    }
    ASSERT_EQ(0, m_pEngine->SubscribeSeries(NUMBERED_SERIES, 1));
    ASSERT_EQ(0, m_pEngine->SubscribeSeries(NUMBERED_SERIES, 2));
    ASSERT_TRUE(Start(&m_spi));
    ASSERT_TRUE(Login(&m_spi, 1));
    EXPECT_EQ((Starts{{1, 0}, {4, 0}, {10, -1}}),
              LoginStarts(LastReceived(m_front, TID_ReqUserLogin)));
    for (const char *pszFile :
         {"00000000.con", "00000001.con", "00000004.con", "ffffffff.con", "00010000.con"}) {
        EXPECT_FALSE(m_flowDir.Exists(pszFile)) << pszFile;
    }

    m_front.Send(TID_RtnDisseminationStart, 0, 0, 0, FTDC_CHAIN_LAST, [](CFtdcPackage &package) {
        CFTDOvixDisseminationField start = {NUMBERED_SERIES, 50};
        package.AddField(DescriptorOf<CFTDOvixDisseminationField>(), &start);
    });
    SendOrderReturn(m_front, NUMBERED_SERIES, 51);
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("OnRtnOrder 51"); }));
    EXPECT_EQ(CountLine(FRONT_TRADING_DAY_PHASE, 51), m_flowDir.Read("0000000a.con"));
}

namespace {

// The instrument ids of a received package's field frames, in order.
std::vector<std::string> InstrumentsOf(const TFrontReceived &received) {
    std::vector<std::string> ids;
    const std::vector<unsigned char> &content = received.content;
    for (size_t i = 0; i + 4 <= content.size();) {
        const unsigned int nFieldId = LoadBigEndian(&content[i], 2);
        const unsigned int nLength = LoadBigEndian(&content[i + 2], 2);
        if (nFieldId == 0x3052 && i + 4 + nLength <= content.size()) {
            const char *pszId = reinterpret_cast<const char *>(&content[i + 4]);
            ids.emplace_back(std::string(pszId, nLength).c_str());
        }
        i += 4 + nLength;
    }
    return ids;
}

// The packages of the TID the front received, in order.
std::vector<TFrontReceived> ReceivedOf(const CFrontSimulator &front, unsigned int nTid) {
    std::vector<TFrontReceived> packages;
    for (const TFrontReceived &received : front.GetReceived()) {
        if (received.header.TransactionId == nTid) {
            packages.push_back(received);
        }
    }
    return packages;
}

// nCount ids: ab0000, ab0001, ...; the last has the longest length allowed.
std::vector<std::string> InstrumentIds(int nCount) {
    std::vector<std::string> ids;
    for (int i = 0; i < nCount; i++) {
        char szId[16];
        std::snprintf(szId, sizeof(szId), "ab%04d", i);
        ids.emplace_back(szId);
    }
    ids.back().resize(sizeof(CFTDOvixSpecificInstrumentField::InstrumentID) - 1, 'x');
    return ids;
}

std::vector<const char *> Pointers(const std::vector<std::string> &ids) {
    std::vector<const char *> pointers;
    for (const std::string &id : ids) {
        pointers.push_back(id.c_str());
    }
    return pointers;
}

class TraderApiEngineListTest : public TraderApiEngineTest,
                                public testing::WithParamInterface<int> {};

}  // namespace

// A list goes as one request: its records in order in as many packages of one
// chain as they fill (one for a short list), each within what a frame may
// carry, with request id 0, and one line in the request log.
TEST_P(TraderApiEngineListTest, AListGoesAsOneRequestInOneChain) {
    const int nCount = GetParam();
    NewEngine(&m_spi);
    ASSERT_EQ(0, m_pEngine->OpenRequestLog(m_flowDir.File("requests.log").c_str()));
    ASSERT_TRUE(Start(&m_spi));
    const std::vector<std::string> ids = InstrumentIds(nCount);
    ASSERT_EQ(0, m_pEngine->ReqSubMarketData(Pointers(ids).data(), nCount));
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<TFrontReceived> packages = ReceivedOf(m_front, TID_ReqSubMarketData);
        return !packages.empty() && packages.back().header.Chain == FTDC_CHAIN_LAST;
    }));

    const std::vector<TFrontReceived> packages = ReceivedOf(m_front, TID_ReqSubMarketData);
    std::vector<std::string> received;
    for (size_t i = 0; i < packages.size(); i++) {
        const TFtdcPackageHeader &header = packages[i].header;
        EXPECT_EQ(i + 1 < packages.size() ? FTDC_CHAIN_CONTINUE : FTDC_CHAIN_LAST, header.Chain);
        EXPECT_EQ(0u, header.RequestId);
        EXPECT_LE(20u + header.FTDCContentLength, 4096u - 2u);  // the framing limit
        const std::vector<std::string> part = InstrumentsOf(packages[i]);
        received.insert(received.end(), part.begin(), part.end());
    }
    EXPECT_EQ(ids, received);
    if (nCount <= 3) {
        EXPECT_EQ(1u, packages.size());
    }
    const std::string log = m_flowDir.Read("requests.log");
    EXPECT_EQ(1, std::count(log.begin(), log.end(), '\n'));
    const std::string first =
        ",ReqSubMarketData,0,[CFTDOvixSpecificInstrumentField,InstrumentID," + ids.front() + "]";
    EXPECT_NE(std::string::npos, log.find(first)) << log.substr(0, 200);
    EXPECT_NE(std::string::npos, log.find(ids.back() + "]\n"));
}

INSTANTIATE_TEST_SUITE_P(Counts, TraderApiEngineListTest, testing::Values(1, 3, 1000),
                         [](const testing::TestParamInfo<int> &info) {
                             return "Of" + std::to_string(info.param);
                         });

// A list the engine cannot send is refused with -1: nothing reaches the
// front, and the request log says -1 without records.
TEST_F(TraderApiEngineTest, ListsThatCannotBeSentAreRefused) {
    NewEngine(&m_spi);
    ASSERT_EQ(0, m_pEngine->OpenRequestLog(m_flowDir.File("requests.log").c_str()));
    ASSERT_TRUE(Start(&m_spi));
    const std::vector<std::string> ids = InstrumentIds(1001);
    std::vector<const char *> pointers = Pointers(ids);
    const std::string overLong(sizeof(CFTDOvixSpecificInstrumentField::InstrumentID), 'x');
    const char *withNull[] = {"ab2701", nullptr, "cd2703"};
    const char *withOverLong[] = {"ab2701", overLong.c_str()};
    const struct {
        const char *pszName;
        const char *const *ppIds;
        int nCount;
    } CASES[] = {
        {"no instrument", pointers.data(), 0},
        {"a negative count", pointers.data(), -1},
        {"more than 1000", pointers.data(), 1001},
        {"no array", nullptr, 3},
        {"a null id", withNull, 3},
        {"an id of 31 characters", withOverLong, 2},
    };
    for (const auto &c : CASES) {
        EXPECT_EQ(-1, m_pEngine->ReqSubMarketData(c.ppIds, c.nCount)) << c.pszName;
        EXPECT_EQ(-1, m_pEngine->ReqUnSubMarketData(c.ppIds, c.nCount)) << c.pszName;
    }
    // The next list is the first to reach the front.
    const char *one[] = {"ef2705"};
    ASSERT_EQ(0, m_pEngine->ReqUnSubMarketData(one, 1));
    ASSERT_TRUE(WaitFor([&] { return CountReceived(m_front, TID_ReqUnSubMarketData) == 1; }));
    EXPECT_EQ(0, CountReceived(m_front, TID_ReqSubMarketData));
    EXPECT_EQ(std::vector<std::string>{"ef2705"},
              InstrumentsOf(LastReceived(m_front, TID_ReqUnSubMarketData)));
    const std::string log = m_flowDir.Read("requests.log");
    for (const char *pszLine : {",ReqSubMarketData,-1,\n", ",ReqUnSubMarketData,-1,\n"}) {
        size_t nLines = 0;
        for (size_t n = log.find(pszLine); n != std::string::npos; n = log.find(pszLine, n + 1)) {
            nLines++;
        }
        EXPECT_EQ(sizeof(CASES) / sizeof(CASES[0]), nLines) << pszLine;
    }
}

struct TAnswerCase {
    const char *pszName;
    unsigned int nTid;  // of the request
    const char *pszCallback;
    int nFirstPackage;  // records of the answer's first package; the rest follow in a second
};

void PrintTo(const TAnswerCase &c, std::ostream *pOut) {
    *pOut << c.pszName;
}

class TraderApiEngineAnswerTest : public TraderApiEngineTest,
                                  public testing::WithParamInterface<TAnswerCase> {};

// The front answers a list with its instruments, in one package or a chain of
// two: one callback for each, with the request id, the last one last.
TEST_P(TraderApiEngineAnswerTest, EachInstrumentOfTheAnswerReachesTheCallback) {
    const TAnswerCase &c = GetParam();
    m_front.SetResponder([&c](CFrontSimulator &front, CFtdcSession *, CFtdcPackage *pRequest) {
        std::vector<CFTDOvixSpecificInstrumentField> records;
        const CFieldDescriptor *pType = DescriptorOf<CFTDOvixSpecificInstrumentField>();
        for (CFieldIterator it = pRequest->GetFieldIterator(pType); !it.IsEnd(); it.Next()) {
            records.emplace_back();
            it.RetrieveField(pType, &records.back());
        }
        const int nCount = static_cast<int>(records.size());
        CFTDOvixRspInfoField ok;
        std::memset(&ok, 0, sizeof(ok));
        for (int nFirst = 0, nPackage = 0; nFirst < nCount; nPackage++) {
            const int nEnd = nPackage == 0 ? std::min(c.nFirstPackage, nCount) : nCount;
            front.Send(pRequest->GetTID() + 1, CTraderApiEngine::DIALOG_SERIES,
                       front.NextSeriesNumber(CTraderApiEngine::DIALOG_SERIES), 0,
                       nEnd == nCount ? FTDC_CHAIN_LAST : FTDC_CHAIN_CONTINUE,
                       [&](CFtdcPackage &package) {
                           for (int i = nFirst; i < nEnd; i++) {
                               package.AddField(pType, &records[static_cast<size_t>(i)]);
                           }
                           package.AddField(DescriptorOf<CFTDOvixRspInfoField>(), &ok);
                       });
            nFirst = nEnd;
        }
    });
    NewEngine(&m_spi);
    ASSERT_TRUE(Start(&m_spi));
    const char *ids[] = {"ab2701", "cd2703", "ef2705"};
    const int nResult = c.nTid == TID_ReqSubMarketData ? m_pEngine->ReqSubMarketData(ids, 3)
                                                       : m_pEngine->ReqUnSubMarketData(ids, 3);
    ASSERT_EQ(0, nResult);
    const std::string name = c.pszCallback;
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has(name + " ef2705 0 last"); }));
    EXPECT_EQ((std::vector<std::string>{"up", name + " ab2701 0", name + " cd2703 0",
                                        name + " ef2705 0 last"}),
              m_spi.Events());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TraderApiEngineAnswerTest,
    testing::Values(TAnswerCase{"SubscribedInOnePackage", TID_ReqSubMarketData,
                                "OnRspSubMarketData", 3},
                    TAnswerCase{"UnsubscribedInAChainOfTwo", TID_ReqUnSubMarketData,
                                "OnRspUnSubMarketData", 2}),
    [](const testing::TestParamInfo<TAnswerCase> &info) { return info.param.pszName; });

// The rate limits count a list once, however many packages it takes: 200
// lists of two packages each may await their answers, the 201st may not
// until an answer has come.
TEST_F(TraderApiEngineTest, AListCountsOnceAgainstTheRateLimits) {
    m_front.SetResponder(nullptr);
    NewEngine(&m_spi);
    ASSERT_TRUE(Start(&m_spi));
    const std::vector<std::string> ids = InstrumentIds(120);
    const std::vector<const char *> pointers = Pointers(ids);
    for (int i = 0; i < 200; i++) {
        ASSERT_EQ(0, m_pEngine->ReqSubMarketData(pointers.data(), 120)) << i;
    }
    EXPECT_EQ(-2, m_pEngine->ReqSubMarketData(pointers.data(), 120));
    m_front.Send(TID_RspSubMarketData, CTraderApiEngine::DIALOG_SERIES, 1, 0, FTDC_CHAIN_LAST,
                 [](CFtdcPackage &) {});
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("OnRspSubMarketData none 0 last"); }));
    EXPECT_EQ(0, m_pEngine->ReqSubMarketData(pointers.data(), 120));
    ASSERT_TRUE(WaitFor([&] { return CountReceived(m_front, TID_ReqSubMarketData) == 2 * 201; }));
}
