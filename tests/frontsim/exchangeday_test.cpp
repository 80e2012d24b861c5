// The exchange's trading day on a store in memory: what a restart on the same
// day finds, what a new day carries over and which days may start.
#include <gtest/gtest.h>

#include <string>

#include "frontsim/exchangerun.h"
#include "frontsim/memorystore.h"
#include "frontsim/simtestconfig.h"

TEST(ExchangeDay, ANewTradingDayKeepsPositionsAsYesterdaysAndStartsTopicsAgain) {
    CMemoryStore store;
    {
        TExchangeRun first(&store, "20270104");
        ASSERT_EQ(SIM_OK, first.Order(RUN_U1, "90001", SIM_BUY, 2));
        ASSERT_EQ(SIM_OK, first.Order(RUN_U2, "90002", SIM_SELL, 2));
    }
    TExchangeRun next(&store, "20270105");
    ASSERT_TRUE(next.bStarted) << next.sError;
    EXPECT_EQ(0, next.PrivateCount(RUN_U1));
    EXPECT_EQ(0, next.Count<CFTDOvixQryOrderField>(TID_ReqQryOrder));
    ASSERT_EQ(1, next.Count<CFTDOvixQryInvestorPositionField>(TID_ReqQryInvestorPosition));
    const auto *pPosition =
        reinterpret_cast<const CFTDOvixRspInvestorPositionField *>(next.answer.records.data());
    EXPECT_EQ(6, pPosition->Position);  // 4 from the configuration, 2 bought
    EXPECT_EQ(6, pPosition->YdPosition);
    // The public topic of the new day starts with the instruments' status.
    EXPECT_EQ(2, next.topics.GetCount(SERIES_PUBLIC, ""));
}

TEST(ExchangeDay, ARestartCountsWhatCloseYesterdayOrdersHoldOfTheirLotAgain) {
    CMemoryStore store;
    {
        TExchangeRun first(&store, "20270104");
        ASSERT_EQ(SIM_OK, first.Order(RUN_U2, "90002", SIM_SELL, 1));
        ASSERT_EQ(SIM_OK, first.Order(RUN_U1, "90001", SIM_BUY, 1));  // today's lot
        ASSERT_EQ(SIM_OK, first.Order(RUN_U1, "90001", SIM_SELL, 2, SIM_OFFSET_CLOSE_YESTERDAY));
    }
    // Of yesterday's 4 lots the resting order holds 2.
    TExchangeRun second(&store, "20270104");
    EXPECT_EQ(SIM_ERR_POSITION,
              second.Order(RUN_U1, "90001", SIM_SELL, 3, SIM_OFFSET_CLOSE_YESTERDAY));
    EXPECT_EQ(SIM_OK, second.Order(RUN_U1, "90001", SIM_SELL, 2, SIM_OFFSET_CLOSE_YESTERDAY));
}

TEST(ExchangeDay, ADayBeforeTheStoresLatestStartsOnlyWhenTheStoreHoldsIt) {
    CMemoryStore store;
    { TExchangeRun first(&store, "20270104"); }
    {
        TExchangeRun next(&store, "20270106");
        std::string sWhy;
        EXPECT_FALSE(next.exchange.MayStartNewDay("20270105", &sWhy));
        EXPECT_NE(std::string::npos, sWhy.find("not after the current day")) << sWhy;
    }
    // A day it holds resumes, and no later day can start from it but one
    // after the latest, whose ids would otherwise be given again.
    TExchangeRun resumed(&store, "20270104");
    std::string sWhy;
    EXPECT_FALSE(resumed.exchange.MayStartNewDay("20270106", &sWhy));
    EXPECT_NE(std::string::npos, sWhy.find("not after the state file's day 20270106")) << sWhy;
    EXPECT_TRUE(resumed.exchange.MayStartNewDay("20270107", &sWhy));
    // A day it does not hold, before its latest, does not start.
    TExchangeRun before(&store, "20270105");
    EXPECT_FALSE(before.bStarted);
    EXPECT_NE(std::string::npos, before.sError.find("before the state file's day 20270106"))
        << before.sError;
}
