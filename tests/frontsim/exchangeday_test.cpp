// The exchange's trading day on a store in memory: what a restart on the same
// day finds, what a new day carries over, which days may start, and the
// state a restart refuses or repairs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontsim/exchangerun.h"
#include "frontsim/memorystore.h"
#include "frontsim/simtestconfig.h"

namespace {

const char *const EF = "ef2703";

}  // namespace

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

// A restart whose configuration no longer lists an instrument the state
// holds lots or resting orders of does not start, naming what it holds;
// leaving them out would lose the investor's money or lots.
TEST(ExchangeDay, AStateHoldingAnUnlistedInstrumentStartsOnlyWhenItHoldsNothingOfIt) {
    struct TOrder {
        const TSimLogin *pWho;
        const char *pszInvestor;
        char chDirection;
        char chOffset;
    };
    const TOrder BUY = {&RUN_U1, "90001", SIM_BUY, SIM_OFFSET_OPEN};
    const TOrder SELL = {&RUN_U2, "90002", SIM_SELL, SIM_OFFSET_OPEN};
    const TOrder SELL_BACK = {&RUN_U1, "90001", SIM_SELL, SIM_OFFSET_CLOSE};
    const TOrder BUY_BACK = {&RUN_U2, "90002", SIM_BUY, SIM_OFFSET_CLOSE};
    const struct {
        const char *pszName;
        std::vector<TOrder> orders;  // of one lot of ef2703 on 20270104
        const char *pszRestartDay;
        const char *pszRefusal;  // empty: it starts
    } CASES[] = {
        {"a resting order", {BUY}, "20270104", "on trading day 20270104, the resting order 1"},
        {"positions, the same day",
         {BUY, SELL},
         "20270104",
         "on trading day 20270104, a position of 1 lots for investor 90001 of broker 0001"},
        {"positions, carried to a new day",
         {BUY, SELL},
         "20270105",
         "on trading day 20270104, a position of 1 lots for investor 90001"},
        {"positions closed", {BUY, SELL, SELL_BACK, BUY_BACK}, "20270104", ""},
        {"positions closed, a new day", {BUY, SELL, SELL_BACK, BUY_BACK}, "20270105", ""},
    };
    for (const auto &c : CASES) {
        SCOPED_TRACE(c.pszName);
        CMemoryStore store;
        {
            TExchangeRun first(&store, "20270104", SimTestConfig(true));
            for (const TOrder &order : c.orders) {
                ASSERT_EQ(SIM_OK, first.Order(*order.pWho, order.pszInvestor, order.chDirection, 1,
                                              order.chOffset, EF));
            }
        }
        TExchangeRun restart(&store, c.pszRestartDay);
        if (c.pszRefusal[0] != '\0') {
            EXPECT_FALSE(restart.bStarted);
            EXPECT_NE(std::string::npos,
                      restart.sError.find("the state file in memory holds instrument ef2703,"
                                          " which the configuration does not list: " +
                                          std::string(c.pszRefusal)))
                << restart.sError;
            continue;
        }
        ASSERT_TRUE(restart.bStarted) << restart.sError;
        // Only the position of the configuration is shown, and the day's
        // orders of ef2703 stay in its history.
        ASSERT_EQ(1, restart.Count<CFTDOvixQryInvestorPositionField>(TID_ReqQryInvestorPosition));
        EXPECT_STREQ("ab2701", reinterpret_cast<const CFTDOvixRspInvestorPositionField *>(
                                   restart.answer.records.data())
                                   ->InstrumentID);
        const bool bSameDay = std::strcmp(c.pszRestartDay, "20270104") == 0;
        EXPECT_EQ(bSameDay ? 2 : 0, restart.Count<CFTDOvixQryOrderField>(TID_ReqQryOrder));
    }
}

// After a load an order is numbered above every number the day gave, the
// counter's and the highest loaded, so that no OrderSysID is given twice even
// when a row is missing; orders are found by number across a gap.
TEST(ExchangeDay, AnOrderAfterALoadIsNumberedAboveEveryNumberTheDayGave) {
    const struct {
        const char *pszExtraRow;  // an order row saved beside the run's, else null
        const char *pszNext;      // the OrderSysID of the next order
    } CASES[] = {
        {nullptr, "3"},
        // Above the counter (a row written by a later run whose counter was lost).
        {"7", "8"},
        // Not numbers as the exchange writes them: left out.
        {"07", "3"},
        {"x9", "3"},
    };
    for (const auto &c : CASES) {
        SCOPED_TRACE(c.pszExtraRow != nullptr ? c.pszExtraRow : "none");
        CMemoryStore store;
        {
            TExchangeRun first(&store, "20270104");
            ASSERT_EQ(SIM_OK, first.Order(RUN_U1, "90001", SIM_BUY, 2));
            ASSERT_EQ(SIM_OK, first.Order(RUN_U2, "90002", SIM_SELL, 1));
            if (c.pszExtraRow != nullptr) {
                TSimOrder extra = first.exchange.GetOrders()[1];
                std::snprintf(extra.record.OrderSysID, sizeof(extra.record.OrderSysID), "%s",
                              c.pszExtraRow);
                extra.record.UserOrderLocalID[0] = '\0';
                store.SaveOrder(extra);
            }
        }
        TExchangeRun second(&store, "20270104");
        ASSERT_TRUE(second.bStarted) << second.sError;
        ASSERT_EQ(SIM_OK, second.Order(RUN_U1, "90001", SIM_BUY, 1));
        EXPECT_EQ(c.pszNext, second.LastSysId());
        // The first buy still rests, the new one too; the sell is done.
        EXPECT_EQ(SIM_OK, second.Cancel(RUN_U1, c.pszNext));
        EXPECT_EQ(SIM_OK, second.Cancel(RUN_U1, "1"));
        EXPECT_EQ(SIM_ERR_ORDER_CLOSED, second.Cancel(RUN_U2, "2"));
    }
}
