// The simulator's market data end to end on loopback: the updates it
// publishes on the public topic reach the trader API's engine, whose merged
// record of each instrument shows the simulator's book and trading, also for
// a client that resumes after a restart of the simulator. The merged record
// is read through the engine's own callback interface, since the trader API
// hands it to no application.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frontserver.h"
#include "frontsim/simtestconfig.h"
#include "ftdcprotocol/ftdpackagedefines.h"
#include "ovixuserapi/flowdir.h"
#include "ovixuserapi/traderapiengine.h"
#include "statestore.h"
#include "waitfor.h"

namespace {

const int PUBLIC_TOPIC = 3;
const TSimLogin U1 = {"0001", "u1"};

// An engine logged in as u1 that follows the public topic.
class CMarketDataClient : public CUserApiCallback {
public:
    CMarketDataClient(const std::string &sFlowPath, int nPort, int nResumeType)
        : m_pEngine(CTraderApiEngine::Create(sFlowPath.c_str(), "TraderApi")) {
        m_pEngine->SetCallback(this);
        m_pEngine->AddFront(("tcp://127.0.0.1:" + std::to_string(nPort)).c_str());
        m_pEngine->SubscribePublic(nResumeType);
        m_pEngine->Init(39900);
    }
    ~CMarketDataClient() override { m_pEngine->Release(); }

    void OnConnectionUp() override {
        CFTDOvixReqUserLoginField login;
        std::memset(&login, 0, sizeof(login));
        std::strcpy(login.BrokerID, "0001");
        std::strcpy(login.UserID, "u1");
        std::strcpy(login.Password, "sample-u1");
        m_pEngine->ReqUserLogin(&login, 1);
    }
    void OnPackageStart(int nTopicID, int nSequenceNo) override {
        if (nTopicID == PUBLIC_TOPIC) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_numbers.push_back(nSequenceNo);
        }
    }
    void OnRtnDepthMarketData(CFTDOvixDepthMarketDataField *pDepthMarketData) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_merged[pDepthMarketData->InstrumentID] = *pDepthMarketData;
    }

    // The numbers of the public packages received so far.
    std::vector<int> Numbers() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_numbers;
    }
    bool HasReached(int nNumber) {
        std::lock_guard<std::mutex> guard(m_lock);
        return !m_numbers.empty() && m_numbers.back() >= nNumber;
    }
    // The merged record of the instrument; false when none came.
    bool Merged(const std::string &sInstrument, CFTDOvixDepthMarketDataField *pRecord) {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_merged.find(sInstrument);
        if (it == m_merged.end()) {
            return false;
        }
        *pRecord = it->second;
        return true;
    }

private:
    CTraderApiEngine *m_pEngine;
    std::mutex m_lock;
    std::vector<int> m_numbers;
    std::map<std::string, CFTDOvixDepthMarketDataField> m_merged;
};

struct TOrder {
    const char *pszUser;
    char chDirection;
    double dPrice;
    int nVolume;
};

// The simulator's book of ab2701, levels 1 to 5 of a side.
struct TBookTop {
    std::vector<TBookLevel> bids;
    std::vector<TBookLevel> asks;
};

class MarketDataTest : public testing::Test {
protected:
    MarketDataTest() { StartServer(); }
    ~MarketDataTest() override { m_pServer.reset(); }

    void StartServer() {
        m_pServer.reset();
        m_pStore.reset(new CStateStore);
        std::string sError;
        ASSERT_TRUE(m_pStore->Open(m_dir.File("state.db"), &sError)) << sError;
        m_pServer.reset(new CFrontServer(SimTestConfig(), m_pStore.get(), nullptr));
        m_pServer->SetMarketData(true);
        ASSERT_TRUE(m_pServer->Start("127.0.0.1", 0, "20270104", &sError)) << sError;
    }
    std::unique_ptr<CMarketDataClient> Client(const std::string &sName, int nResumeType) {
        return std::unique_ptr<CMarketDataClient>(
            new CMarketDataClient(m_dir.File(sName + "-"), m_pServer->GetPort(), nResumeType));
    }
    void Insert(const TOrder &order) {
        CFTDOvixInputOrderField input;
        std::memset(&input, 0, sizeof(input));
        std::strcpy(input.BrokerID, "0001");
        std::strcpy(input.InvestorID, std::string(order.pszUser) == "u1" ? "90001" : "90002");
        std::strcpy(input.InstrumentID, "ab2701");
        std::snprintf(input.UserOrderLocalID, sizeof(input.UserOrderLocalID), "%d", ++m_nLocalIds);
        input.OrderPriceType = SIM_PRICE_LIMIT;
        input.Direction = order.chDirection;
        input.OffsetFlag = SIM_OFFSET_OPEN;
        input.HedgeFlag = '1';
        input.LimitPrice = order.dPrice;
        input.Volume = order.nVolume;
        input.TimeCondition = SIM_TIME_GFD;
        input.VolumeCondition = SIM_VOLUME_ANY;
        TSimAnswer answer;
        const TSimLogin who = {"0001", order.pszUser};
        m_pServer->Execute([&] { m_pServer->GetExchange().InsertOrder(who, input, &answer); });
        ASSERT_EQ(SIM_OK, answer.info.ErrorID);
    }
    TBookTop BookTop() {
        TBookTop top;
        m_pServer->Execute([&] {
            const COrderBook *pBook = m_pServer->GetExchange().GetBook("ab2701");
            pBook->GetDepth(EMatchSide::BUY, 5, &top.bids);
            pBook->GetDepth(EMatchSide::SELL, 5, &top.asks);
        });
        return top;
    }
    // The public topic's count (the number of its last package), as the
    // topic query answers it.
    int PublicCount() {
        CFTDOvixDisseminationField query;
        std::memset(&query, 0, sizeof(query));
        query.SequenceSeries = PUBLIC_TOPIC;
        TSimAnswer answer;
        m_pServer->Execute(
            [&] { m_pServer->GetExchange().Query(U1, TID_ReqQryTopic, &query, &answer); });
        EXPECT_EQ(1, answer.GetCount());
        CFTDOvixDisseminationField count;
        std::memcpy(&count, answer.records.data(), sizeof(count));
        return count.SequenceNo;
    }
    size_t LoggedInCount() {
        size_t nCount = 0;
        m_pServer->Execute([&] {
            for (const TFrontSessionInfo &session : m_pServer->GetSessions()) {
                nCount += session.sUser.empty() ? 0 : 1;
            }
        });
        return nCount;
    }
    // Waits until the client has the whole public topic, then compares its
    // merged record of ab2701 with the simulator's book and the expected trading.
    void ExpectMergedBook(CMarketDataClient &client, double dLast, int nVolume, double dTurnover,
                          int nOpenInterest) {
        const int nCount = PublicCount();
        ASSERT_TRUE(WaitFor([&] { return client.HasReached(nCount); }));
        CFTDOvixDepthMarketDataField merged;
        ASSERT_TRUE(client.Merged("ab2701", &merged));
        const TBookTop top = BookTop();
        const double bidPrices[] = {merged.BidPrice1, merged.BidPrice2, merged.BidPrice3,
                                    merged.BidPrice4, merged.BidPrice5};
        const int bidVolumes[] = {merged.BidVolume1, merged.BidVolume2, merged.BidVolume3,
                                  merged.BidVolume4, merged.BidVolume5};
        const double askPrices[] = {merged.AskPrice1, merged.AskPrice2, merged.AskPrice3,
                                    merged.AskPrice4, merged.AskPrice5};
        const int askVolumes[] = {merged.AskVolume1, merged.AskVolume2, merged.AskVolume3,
                                  merged.AskVolume4, merged.AskVolume5};
        for (size_t i = 0; i < 5; i++) {
            SCOPED_TRACE("level " + std::to_string(i + 1));
            // Tick 1: a level's price in ticks is its price.
            EXPECT_EQ(i < top.bids.size() ? top.bids[i].nPrice : DBL_MAX, bidPrices[i]);
            EXPECT_EQ(i < top.bids.size() ? top.bids[i].nVolume : 0, bidVolumes[i]);
            EXPECT_EQ(i < top.asks.size() ? top.asks[i].nPrice : DBL_MAX, askPrices[i]);
            EXPECT_EQ(i < top.asks.size() ? top.asks[i].nVolume : 0, askVolumes[i]);
        }
        EXPECT_EQ(dLast, merged.LastPrice);
        EXPECT_EQ(nVolume, merged.Volume);
        EXPECT_DOUBLE_EQ(dTurnover, merged.Turnover);
        EXPECT_EQ(nOpenInterest, merged.OpenInterest);
        EXPECT_STREQ("20270104", merged.TradingDay);
        EXPECT_EQ(5000.0, merged.PreSettlementPrice);
        EXPECT_EQ(5500.0, merged.UpperLimitPrice);
        EXPECT_EQ(4500.0, merged.LowerLimitPrice);
        EXPECT_EQ(8u, std::strlen(merged.UpdateTime));
    }

    CFlowDirectory m_dir;
    std::unique_ptr<CStateStore> m_pStore;
    std::unique_ptr<CFrontServer> m_pServer;
    int m_nLocalIds = 0;  // the orders' UserOrderLocalIDs so far
};

const TOrder FIRST_ORDERS[] = {
    {"u1", SIM_BUY, 4990, 2},  {"u1", SIM_BUY, 4995, 1},  {"u1", SIM_BUY, 4980, 3},
    {"u2", SIM_SELL, 4995, 1}, {"u2", SIM_SELL, 5010, 2}, {"u2", SIM_SELL, 5020, 1},
};
// Then a sell that takes the best bid and one lot of the next.
const TOrder LATER_ORDER = {"u2", SIM_SELL, 4980, 3};

}  // namespace

TEST_F(MarketDataTest, TheEngineMergesTheUpdatesIntoTheSimulatorsBook) {
    std::unique_ptr<CMarketDataClient> client = Client("u1", 0);
    for (const TOrder &order : FIRST_ORDERS) {
        Insert(order);
    }
    // One trade of a lot at 4995, opened on both sides.
    ExpectMergedBook(*client, 4995, 1, 49950, 5);
    Insert(LATER_ORDER);
    ExpectMergedBook(*client, 4980, 4, 49950 + 2 * 49900 + 49800, 8);
    // Every package of the topic came, in order.
    const std::vector<int> numbers = client->Numbers();
    ASSERT_FALSE(numbers.empty());
    for (size_t i = 0; i < numbers.size(); i++) {
        EXPECT_EQ(static_cast<int>(i) + 1, numbers[i]);
    }
}

TEST_F(MarketDataTest, ClientsOfEveryResumeTypeHaveTheBookAfterARestartOfTheSimulator) {
    std::unique_ptr<CMarketDataClient> resuming = Client("resuming", 1);
    for (const TOrder &order : FIRST_ORDERS) {
        Insert(order);
    }
    ExpectMergedBook(*resuming, 4995, 1, 49950, 5);
    const int nBeforeRestart = PublicCount();
    resuming.reset();
    StartServer();
    EXPECT_EQ(nBeforeRestart, PublicCount());

    const struct {
        const char *pszName;
        int nResumeType;
        int nFirstNumber;  // of the first public package it gets
    } cases[] = {
        {"restarting", 0, 1},
        {"resuming", 1, nBeforeRestart + 1},
        {"only-new", 2, nBeforeRestart + 1},
    };
    std::vector<std::unique_ptr<CMarketDataClient>> clients;
    for (const auto &c : cases) {
        clients.push_back(Client(c.pszName, c.nResumeType));
    }
    // The start numbers of "only new" are sent at its login: wait for the
    // logins before the order, so that it comes after them.
    ASSERT_TRUE(WaitFor([&] { return LoggedInCount() == clients.size(); }));
    Insert(LATER_ORDER);
    for (size_t i = 0; i < clients.size(); i++) {
        SCOPED_TRACE(cases[i].pszName);
        ExpectMergedBook(*clients[i], 4980, 4, 49950 + 2 * 49900 + 49800, 8);
        EXPECT_EQ(cases[i].nFirstNumber, clients[i]->Numbers().front());
    }
}
