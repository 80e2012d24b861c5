#include "statestore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "exchange.h"
#include "frontsim/simtestconfig.h"
#include "ftdcprotocol/ftdfields.h"
#include "ftdcprotocol/ftdpackagedefines.h"
#include "platform/osprocess.h"
#include "topicbook.h"

namespace {

const TSimLogin U1 = {"0001", "u1"};
const TSimLogin U2 = {"0001", "u2"};

// One run of the simulator's state: a store on the file, its topics and
// exchange, started on a trading day; the run ends with its destruction.
struct TRun {
    TRun(const std::string &sPath, const std::string &sDay) : topics(&store) {
        std::string sError;
        EXPECT_TRUE(store.Open(sPath, &sError)) << sError;
        pExchange.reset(new CExchange(SimTestConfig(), &store, &topics));
        pExchange->Start(sDay);
    }
    ~TRun() { pExchange->Commit(); }

    int Order(const TSimLogin &who, const char *pszInvestor, char chDirection, int nVolume) {
        CFTDOvixInputOrderField input;
        std::memset(&input, 0, sizeof(input));
        std::strcpy(input.BrokerID, "0001");
        std::strcpy(input.InvestorID, pszInvestor);
        std::strcpy(input.InstrumentID, "ab2701");
        input.OrderPriceType = SIM_PRICE_LIMIT;
        input.Direction = chDirection;
        input.OffsetFlag = SIM_OFFSET_OPEN;
        input.HedgeFlag = '1';
        input.LimitPrice = 4990;
        input.Volume = nVolume;
        input.TimeCondition = SIM_TIME_GFD;
        input.VolumeCondition = SIM_VOLUME_ANY;
        pExchange->InsertOrder(who, input, &answer);
        return answer.info.ErrorID;
    }
    int Count(unsigned int nQueryTid, const void *pQuery) {
        pExchange->Query(U1, nQueryTid, pQuery, &answer);
        return answer.GetCount();
    }
    int PrivateCount(const TSimLogin &who) {
        return topics.GetFlow(SERIES_PRIVATE, who.Key())->GetCount();
    }

    CStateStore store;
    CTopicBook topics;
    std::unique_ptr<CExchange> pExchange;
    TSimAnswer answer;
};

class StateStoreTest : public testing::Test {
protected:
    StateStoreTest()
        : m_sPath(testing::TempDir() + "ovix-state-" + std::to_string(OsProcessId()) + ".db") {
        std::remove(m_sPath.c_str());
    }
    ~StateStoreTest() override {
        for (const char *pszSuffix : {"", "-wal", "-shm"}) {
            std::remove((m_sPath + pszSuffix).c_str());
        }
    }
    std::string m_sPath;
};

}  // namespace

TEST_F(StateStoreTest, ARestartOnTheSameDayFindsOrdersBookAndTopicsAsTheyWere) {
    CFTDOvixQryOrderField orders;
    std::memset(&orders, 0, sizeof(orders));
    int nPrivate = 0;
    {
        TRun first(m_sPath, "20270104");
        ASSERT_EQ(SIM_OK, first.Order(U1, "90001", SIM_BUY, 2));
        ASSERT_EQ(SIM_OK, first.Order(U2, "90002", SIM_SELL, 1));
        nPrivate = first.PrivateCount(U1);
        EXPECT_EQ(3, nPrivate);
    }
    TRun second(m_sPath, "20270104");
    EXPECT_EQ(nPrivate, second.PrivateCount(U1));
    EXPECT_EQ(1, second.Count(TID_ReqQryOrder, &orders));
    // The buy still rests with 1 lot: a new sell trades with it, under new ids.
    ASSERT_EQ(SIM_OK, second.Order(U2, "90002", SIM_SELL, 1));
    EXPECT_STREQ("3",
                 reinterpret_cast<const CFTDOvixInputOrderField *>(second.answer.records.data())
                     ->OrderSysID);
    CFTDOvixQryTradeField trades;
    std::memset(&trades, 0, sizeof(trades));
    ASSERT_EQ(2, second.Count(TID_ReqQryTrade, &trades));
    const auto *pTrades =
        reinterpret_cast<const CFTDOvixTradeField *>(second.answer.records.data());
    EXPECT_STRNE(pTrades[0].TradeID, pTrades[1].TradeID);
    EXPECT_EQ(nPrivate + 2, second.PrivateCount(U1));
}

TEST_F(StateStoreTest, ANewTradingDayKeepsPositionsAsYesterdaysAndStartsTopicsAgain) {
    {
        TRun first(m_sPath, "20270104");
        ASSERT_EQ(SIM_OK, first.Order(U1, "90001", SIM_BUY, 2));
        ASSERT_EQ(SIM_OK, first.Order(U2, "90002", SIM_SELL, 2));
    }
    TRun next(m_sPath, "20270105");
    EXPECT_EQ(0, next.PrivateCount(U1));
    CFTDOvixQryOrderField orders;
    std::memset(&orders, 0, sizeof(orders));
    EXPECT_EQ(0, next.Count(TID_ReqQryOrder, &orders));
    CFTDOvixQryInvestorPositionField positions;
    std::memset(&positions, 0, sizeof(positions));
    ASSERT_EQ(1, next.Count(TID_ReqQryInvestorPosition, &positions));
    const auto *pPosition =
        reinterpret_cast<const CFTDOvixRspInvestorPositionField *>(next.answer.records.data());
    EXPECT_EQ(6, pPosition->Position);  // 4 from the configuration, 2 bought
    EXPECT_EQ(6, pPosition->YdPosition);
    // The public topic of the new day starts with the instruments' status.
    EXPECT_EQ(2, next.topics.GetFlow(SERIES_PUBLIC, "")->GetCount());
}
