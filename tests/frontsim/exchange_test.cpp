#include "exchange.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frontsim/simtestconfig.h"
#include "ftdcprotocol/ftdcpackage.h"
#include "ftdcprotocol/ftdfields.h"
#include "ftdcprotocol/ftdpackagedefines.h"
#include "topicbook.h"

namespace {

const TSimLogin U1 = {"0001", "u1"};
const TSimLogin U2 = {"0001", "u2"};

struct TOrderTerms {
    const char *pszInvestor;
    const char *pszInstrument;
    char chDirection;
    char chOffset;
    double dPrice;
    int nVolume;
    char chTime;
    char chVolumeCondition;
    int nMinVolume;
    char chPriceType;
    char chHedge;
};

TOrderTerms Limit(const char *pszInvestor, char chDirection, double dPrice, int nVolume,
                  char chOffset = SIM_OFFSET_OPEN) {
    return {pszInvestor, "ab2701",        chDirection,          chOffset,
            dPrice,      nVolume,         SIM_TIME_GFD,         SIM_VOLUME_ANY,
            0,           SIM_PRICE_LIMIT, SIM_HEDGE_SPECULATION};
}

CFTDOvixInputOrderField Input(const TOrderTerms &terms, const char *pszLocalId) {
    CFTDOvixInputOrderField input;
    std::memset(&input, 0, sizeof(input));
    std::strcpy(input.BrokerID, "0001");
    std::strcpy(input.InvestorID, terms.pszInvestor);
    std::strcpy(input.InstrumentID, terms.pszInstrument);
    std::strcpy(input.UserOrderLocalID, pszLocalId);
    input.OrderPriceType = terms.chPriceType;
    input.Direction = terms.chDirection;
    input.OffsetFlag = terms.chOffset;
    input.HedgeFlag = terms.chHedge;
    input.LimitPrice = terms.dPrice;
    input.Volume = terms.nVolume;
    input.TimeCondition = terms.chTime;
    input.VolumeCondition = terms.chVolumeCondition;
    input.MinVolume = terms.nMinVolume;
    return input;
}

// A topic package read back from its flow: its TID and its first record.
struct TTopicPackage {
    unsigned int nTid;
    CFTDOvixOrderField order;  // when nTid is TID_RtnOrder
    CFTDOvixTradeField trade;  // when nTid is TID_RtnTrade
};

class ExchangeTest : public testing::Test {
protected:
    ExchangeTest() { Reset(SimTestConfig()); }

    // A new exchange on the configuration, started on the test's day.
    void Reset(const TSimConfig &config) {
        m_pExchange.reset();
        m_pTopics.reset(new CTopicBook(nullptr));
        m_pExchange.reset(new CExchange(config, nullptr, m_pTopics.get()));
        std::string sError;
        EXPECT_TRUE(m_pExchange->Start("20270104", &sError)) << sError;
    }
    // Without a UserOrderLocalID, the order gets one of its own.
    int Insert(const TSimLogin &who, const TOrderTerms &terms, const char *pszLocalId = nullptr) {
        const std::string sOwnId = "t" + std::to_string(++m_nLocalIds);
        m_pExchange->InsertOrder(
            who, Input(terms, pszLocalId != nullptr ? pszLocalId : sOwnId.c_str()), &m_answer);
        return m_answer.info.ErrorID;
    }
    std::string LastSysId() const {
        return reinterpret_cast<const CFTDOvixInputOrderField *>(m_answer.records.data())
            ->OrderSysID;
    }
    int Act(const TSimLogin &who, const std::string &sSysId, char chFlag, double dPrice = 0,
            int nVolumeChange = 0) {
        CFTDOvixOrderActionField action;
        std::memset(&action, 0, sizeof(action));
        std::strcpy(action.BrokerID, "0001");
        std::snprintf(action.OrderSysID, sizeof(action.OrderSysID), "%s", sSysId.c_str());
        action.ActionFlag = chFlag;
        action.LimitPrice = dPrice;
        action.VolumeChange = nVolumeChange;
        m_pExchange->ActOnOrder(who, action, &m_answer);
        return m_answer.info.ErrorID;
    }
    // Calls read with every package of a topic, decoded, in order.
    template <class TRead>
    void ReadTopic(uint16_t wSeries, const std::string &sKey, TRead read) {
        CFlow *pFlow = m_pTopics->GetFlow(wSeries, sKey);
        CFtdcPackage package;
        package.Allocate(8192, 0);
        for (int i = 0; i < pFlow->GetCount(); i++) {
            char *pData = package.AllocateMax();
            package.Truncate(pFlow->Get(i, pData, 8192));
            EXPECT_GT(package.ValidPackage(), 0);
            read(package);
        }
    }
    std::vector<TTopicPackage> Private(const TSimLogin &who) {
        std::vector<TTopicPackage> packages;
        ReadTopic(SERIES_PRIVATE, who.Key(), [&](CFtdcPackage &package) {
            TTopicPackage topic;
            std::memset(&topic, 0, sizeof(topic));
            topic.nTid = package.GetTID();
            package.GetSingleField(DescriptorOf<CFTDOvixOrderField>(), &topic.order);
            package.GetSingleField(DescriptorOf<CFTDOvixTradeField>(), &topic.trade);
            packages.push_back(topic);
        });
        return packages;
    }
    // The one record a query of everything the user sees answers.
    template <class TRecord, class TQuery>
    TRecord Only(const TSimLogin &who, unsigned int nTid) {
        TQuery query;
        std::memset(&query, 0, sizeof(query));
        m_pExchange->Query(who, nTid, &query, &m_answer);
        EXPECT_EQ(1, m_answer.GetCount());
        TRecord record;
        std::memcpy(&record, m_answer.records.data(), sizeof(record));
        return record;
    }
    CFTDOvixRspInvestorAccountField Account(const TSimLogin &who) {
        return Only<CFTDOvixRspInvestorAccountField, CFTDOvixQryInvestorAccountField>(
            who, TID_ReqQryInvestorAccount);
    }
    CFTDOvixRspInvestorPositionField Position(const TSimLogin &who) {
        return Only<CFTDOvixRspInvestorPositionField, CFTDOvixQryInvestorPositionField>(
            who, TID_ReqQryInvestorPosition);
    }

    std::unique_ptr<CTopicBook> m_pTopics;
    std::unique_ptr<CExchange> m_pExchange;
    TSimAnswer m_answer;
    int m_nLocalIds = 0;
};

}  // namespace

TEST_F(ExchangeTest, RefusedOrdersGetTheirErrorAndAnErrorReturn) {
    TOrderTerms badTick = Limit("90001", SIM_BUY, 5000.5, 1);
    TOrderTerms badMinimum = Limit("90001", SIM_BUY, 5000, 3);
    badMinimum.chVolumeCondition = SIM_VOLUME_MIN;
    badMinimum.nMinVolume = 5;
    TOrderTerms badTime = Limit("90001", SIM_BUY, 5000, 1);
    badTime.chTime = 'x';
    TOrderTerms badPriceType = Limit("90001", SIM_BUY, 5000, 1);
    badPriceType.chPriceType = '9';
    TOrderTerms halted = Limit("90001", SIM_BUY, 350, 1);
    halted.pszInstrument = "cd2702";
    TOrderTerms unknown = Limit("90001", SIM_BUY, 5000, 1);
    unknown.pszInstrument = "zz9999";
    TOrderTerms badHedge = Limit("90001", SIM_BUY, 5000, 1);
    badHedge.chHedge = '9';
    const struct {
        const char *pszName;
        TSimLogin who;
        TOrderTerms terms;
        int nError;
        const char *pszLocalId = nullptr;  // one of its own
    } cases[] = {
        {"another user's investor", U1, Limit("90002", SIM_BUY, 5000, 1), SIM_ERR_UNKNOWN_INVESTOR},
        {"unknown instrument", U1, unknown, SIM_ERR_UNKNOWN_INSTRUMENT},
        {"halted instrument", U1, halted, SIM_ERR_HALTED},
        {"price off the tick", U1, badTick, SIM_ERR_PRICE_TICK},
        {"price above the upper limit", U1, Limit("90001", SIM_BUY, 5501, 1), SIM_ERR_PRICE_LIMIT},
        {"price below the lower limit", U1, Limit("90001", SIM_SELL, 4499, 1), SIM_ERR_PRICE_LIMIT},
        {"volume 0", U1, Limit("90001", SIM_BUY, 5000, 0), SIM_ERR_VOLUME},
        {"minimum above the volume", U1, badMinimum, SIM_ERR_VOLUME},
        {"unknown direction", U1, Limit("90001", 'x', 5000, 1), SIM_ERR_TERMS},
        {"unknown offset", U1, Limit("90001", SIM_BUY, 5000, 1, 'x'), SIM_ERR_TERMS},
        {"unknown time condition", U1, badTime, SIM_ERR_TERMS},
        {"unknown price type", U1, badPriceType, SIM_ERR_TERMS},
        {"unknown hedge flag", U1, badHedge, SIM_ERR_TERMS},
        {"no UserOrderLocalID", U1, Limit("90001", SIM_BUY, 5000, 1), SIM_ERR_NO_LOCAL_ID, ""},
        // 21 lots hold 21 x 5000 x 10 x 0.1 = 105000 of 100000 funds.
        {"funds short by one lot", U2, Limit("90002", SIM_BUY, 5000, 21), SIM_ERR_FUNDS},
        {"closing with no position", U2, Limit("90002", SIM_SELL, 5000, 1, SIM_OFFSET_CLOSE),
         SIM_ERR_POSITION},
        {"closing more than held", U1, Limit("90001", SIM_SELL, 5000, 5, SIM_OFFSET_CLOSE),
         SIM_ERR_POSITION},
        {"closing today's with only yesterday's", U1,
         Limit("90001", SIM_SELL, 5000, 1, SIM_OFFSET_CLOSE_TODAY), SIM_ERR_POSITION},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pszName);
        const size_t nBefore = Private(c.who).size();
        EXPECT_EQ(c.nError, Insert(c.who, c.terms, c.pszLocalId));
        EXPECT_STRNE("", m_answer.info.ErrorMsg);
        const std::vector<TTopicPackage> topic = Private(c.who);
        ASSERT_EQ(nBefore + 1, topic.size());
        EXPECT_EQ(TID_ErrRtnOrderInsert, topic.back().nTid);
    }
    // The limits that refused above accept one step inside.
    EXPECT_EQ(SIM_OK, Insert(U2, Limit("90002", SIM_BUY, 5000, 20)));
    EXPECT_EQ(SIM_OK, Insert(U1, Limit("90001", SIM_SELL, 5500, 4, SIM_OFFSET_CLOSE_YESTERDAY)));
    TOrderTerms hedge = Limit("90001", SIM_BUY, 4500, 1);
    hedge.chHedge = SIM_HEDGE_HEDGE;
    EXPECT_EQ(SIM_OK, Insert(U1, hedge));
    EXPECT_EQ(SIM_OK, Insert(U1, Limit("90001", SIM_BUY, 4500, 1), "7"));
    EXPECT_EQ(SIM_ERR_DUPLICATE_LOCAL_ID, Insert(U1, Limit("90001", SIM_BUY, 4500, 1), "7"));
}

TEST_F(ExchangeTest, OrdersOfTwoUsersTradeAtTheRestingPrice) {
    ASSERT_EQ(SIM_OK, Insert(U1, Limit("90001", SIM_BUY, 5000, 3)));
    // Taken before the next insert, whose answer replaces this one.
    const std::string sBuy = LastSysId();
    ASSERT_EQ(SIM_OK, Insert(U2, Limit("90002", SIM_SELL, 4990, 2)));
    const std::string sSell = LastSysId();
    EXPECT_NE(sBuy, sSell);

    const std::vector<TTopicPackage> buyer = Private(U1);
    // The packages are the order as accepted, the order after the match, and then the trade; the
    // indexes below rely on that sequence.
    ASSERT_EQ(3u, buyer.size());
    EXPECT_EQ(SIM_STATUS_NO_TRADE, buyer[0].order.OrderStatus);
    EXPECT_EQ(SIM_STATUS_PART_TRADED, buyer[1].order.OrderStatus);
    EXPECT_EQ(2, buyer[1].order.VolumeTraded);
    EXPECT_EQ(1, buyer[1].order.VolumeRemain);
    ASSERT_EQ(TID_RtnTrade, buyer[2].nTid);
    // The seller asked for 4990 only, but the buy was in the book first and sets the price.
    EXPECT_EQ(5000.0, buyer[2].trade.TradePrice);
    EXPECT_EQ(2, buyer[2].trade.TradeVolume);

    const std::vector<TTopicPackage> seller = Private(U2);
    ASSERT_EQ(3u, seller.size());
    EXPECT_EQ(SIM_STATUS_ALL_TRADED, seller[1].order.OrderStatus);
    EXPECT_STREQ(sSell.c_str(), seller[2].trade.OrderSysID);
    // Both sides report the same trade under one id, while each order has an exchange-wide local
    // id of its own.
    EXPECT_STREQ(buyer[2].trade.TradeID, seller[2].trade.TradeID);
    EXPECT_STRNE(buyer[0].order.OrderLocalID, seller[0].order.OrderLocalID);

    // The seller's margin: 2 lots x 5000 x 10 x 0.1, nothing left frozen.
    const CFTDOvixRspInvestorAccountField account = Account(U2);
    EXPECT_DOUBLE_EQ(10000.0, account.Margin);
    EXPECT_DOUBLE_EQ(0.0, account.FrozenMargin);
    // The funds of 100000 less the margin of 10000: the trade took nothing else.
    EXPECT_DOUBLE_EQ(90000.0, account.Available);
}

TEST_F(ExchangeTest, ClosingYesterdaysPositionBooksTheProfit) {
    ASSERT_EQ(SIM_OK, Insert(U2, Limit("90002", SIM_BUY, 5100, 2)));
    ASSERT_EQ(SIM_OK, Insert(U1, Limit("90001", SIM_SELL, 5100, 2, SIM_OFFSET_CLOSE)));
    // Bought at 4900 yesterday, sold at 5100: 2 x 200 x 10.
    EXPECT_DOUBLE_EQ(4000.0, Account(U1).CloseProfit);
    const CFTDOvixRspInvestorPositionField position = Position(U1);
    EXPECT_EQ(2, position.Position);
    EXPECT_EQ(2, position.YdPosition);
}

TEST_F(ExchangeTest, AnImmediateOrderIsReportedOnceDoneWithItsTradesFirst) {
    ASSERT_EQ(SIM_OK, Insert(U2, Limit("90002", SIM_SELL, 5000, 2)));
    TOrderTerms ioc = Limit("90001", SIM_BUY, 5000, 5);
    ioc.chTime = SIM_TIME_IOC;
    ASSERT_EQ(SIM_OK, Insert(U1, ioc));
    // Never resting, it is never reported as accepted or partly traded.
    const std::vector<TTopicPackage> topic = Private(U1);
    ASSERT_EQ(2u, topic.size());
    ASSERT_EQ(TID_RtnTrade, topic[0].nTid);
    EXPECT_EQ(2, topic[0].trade.TradeVolume);
    ASSERT_EQ(TID_RtnOrder, topic[1].nTid);
    EXPECT_EQ(SIM_STATUS_CANCELLED, topic[1].order.OrderStatus);
    EXPECT_EQ(2, topic[1].order.VolumeTraded);
    EXPECT_EQ(3, topic[1].order.VolumeRemain);
    EXPECT_DOUBLE_EQ(0.0, Account(U1).FrozenMargin);
    // One that finds nothing: its cancel alone.
    ASSERT_EQ(SIM_OK, Insert(U1, ioc));
    ASSERT_EQ(3u, Private(U1).size());
    EXPECT_EQ(SIM_STATUS_CANCELLED, Private(U1).back().order.OrderStatus);
    EXPECT_EQ(0, Private(U1).back().order.VolumeTraded);
}

TEST_F(ExchangeTest, ActionsCancelOrModifyOnlyRestingOrdersOfTheUser) {
    const double dAvailable = Account(U1).Available;
    ASSERT_EQ(SIM_OK, Insert(U1, Limit("90001", SIM_BUY, 4990, 2)));
    // Must come before the call of Account, which replaces the answer that holds the id.
    const std::string sBuy = LastSysId();
    // A resting order that opens a position already ties up margin.
    EXPECT_LT(Account(U1).Available, dAvailable);
    EXPECT_EQ(SIM_ERR_UNKNOWN_ORDER, Act(U1, "999", SIM_ACTION_DELETE));
    // Another user's order gets the same error as one that does not exist, and the error return
    // goes to the user who tried, not to the owner.
    EXPECT_EQ(SIM_ERR_UNKNOWN_ORDER, Act(U2, sBuy, SIM_ACTION_DELETE));
    EXPECT_EQ(TID_ErrRtnOrderAction, Private(U2).back().nTid);

    // A modification to a price that crosses trades at once.
    ASSERT_EQ(SIM_OK, Insert(U2, Limit("90002", SIM_SELL, 5000, 1)));
    // The volume change is added to the volume: 2 + 1 = 3 lots, now at 5000, of which 1 trades
    // with the resting sell. The system id stays the same, so the cancel below can still use it.
    EXPECT_EQ(SIM_OK, Act(U1, sBuy, SIM_ACTION_MODIFY, 5000, 1));
    const TTopicPackage last = Private(U1).back();
    ASSERT_EQ(TID_RtnTrade, last.nTid);
    EXPECT_EQ(5000.0, last.trade.TradePrice);

    EXPECT_EQ(SIM_OK, Act(U1, sBuy, SIM_ACTION_DELETE));
    const TTopicPackage cancelled = Private(U1).back();
    EXPECT_EQ(SIM_STATUS_CANCELLED, cancelled.order.OrderStatus);
    EXPECT_EQ(1, cancelled.order.VolumeTraded);
    // A cancelled order keeps its untraded volume, here 3 - 1 = 2, instead of dropping to 0.
    EXPECT_EQ(2, cancelled.order.VolumeRemain);
    EXPECT_DOUBLE_EQ(0.0, Account(U1).FrozenMargin);
    // The exchange still knows a cancelled order, so the error differs from that for an unknown
    // id.
    EXPECT_EQ(SIM_ERR_ORDER_CLOSED, Act(U1, sBuy, SIM_ACTION_DELETE));
}

namespace {

// The test configuration around a price of 1000, where a lot's margin is its
// price (multiplier 10, margin ratio 0.1): ab2701 between 900 and 1100,
// investor 90001 long 4 lots from yesterday at 980, 90002 with dFunds.
TSimConfig LedgerConfig(double dFunds) {
    TSimConfig config = SimTestConfig();
    TSimInstrument &instrument = config.instruments[0];
    instrument.dLowerLimit = 900;
    instrument.dUpperLimit = 1100;
    instrument.dReferencePrice = 1000;
    config.positions[0].dPrice = 980;
    config.investors[1].dFunds = dFunds;
    return config;
}

}  // namespace

TEST_F(ExchangeTest, ACloseBooksAgainstTheCostOfTheLotsItTakes) {
    const struct {
        const char *pszName;
        char chOffset;
        int nVolume;
        double dPrice;
        double dProfit;
        int nPosition;  // after the close
        int nYdPosition;
        double dCost;  // of what is left
        double dYdCost;
    } cases[] = {
        // Yesterday's 4 at 980 first: 2 × (1000 − 980) × 10.
        {"a close", SIM_OFFSET_CLOSE, 2, 1000, 400, 3, 2, 29600, 19600},
        {"a close of everything", SIM_OFFSET_CLOSE, 5, 1010, 1300, 0, 0, 0, 0},
        // Today's lot, bought at 1000.
        {"a close-today", SIM_OFFSET_CLOSE_TODAY, 1, 1000, 0, 4, 4, 39200, 39200},
        {"a close-yesterday", SIM_OFFSET_CLOSE_YESTERDAY, 2, 1005, 500, 3, 2, 29600, 19600},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pszName);
        Reset(LedgerConfig(100000));
        // Today's lot: 1 bought at 1000.
        ASSERT_EQ(SIM_OK, Insert(U2, Limit("90002", SIM_SELL, 1000, 1)));
        ASSERT_EQ(SIM_OK, Insert(U1, Limit("90001", SIM_BUY, 1000, 1)));
        ASSERT_EQ(SIM_OK, Insert(U2, Limit("90002", SIM_BUY, c.dPrice, c.nVolume)));
        ASSERT_EQ(SIM_OK, Insert(U1, Limit("90001", SIM_SELL, c.dPrice, c.nVolume, c.chOffset)));
        const CFTDOvixRspInvestorAccountField account = Account(U1);
        EXPECT_DOUBLE_EQ(c.dProfit, account.CloseProfit);
        const CFTDOvixRspInvestorPositionField position = Position(U1);
        EXPECT_EQ(c.nPosition, position.Position);
        EXPECT_EQ(c.nYdPosition, position.YdPosition);
        EXPECT_DOUBLE_EQ(c.dCost, position.PositionCost);
        EXPECT_DOUBLE_EQ(c.dYdCost, position.YdPositionCost);
        // What is left holds the margin of its own cost.
        EXPECT_DOUBLE_EQ(c.dCost * 0.1, position.UsedMargin);
        EXPECT_DOUBLE_EQ(c.dCost * 0.1, account.Margin);
    }
}

TEST_F(ExchangeTest, ACloseYesterdayOrderKeepsItsLotsFromOtherCloses) {
    Reset(LedgerConfig(100000));
    ASSERT_EQ(SIM_OK, Insert(U2, Limit("90002", SIM_SELL, 1000, 1)));
    ASSERT_EQ(SIM_OK, Insert(U1, Limit("90001", SIM_BUY, 1000, 1)));
    // Resting: it holds yesterday's 4 lots.
    ASSERT_EQ(SIM_OK, Insert(U1, Limit("90001", SIM_SELL, 1100, 4, SIM_OFFSET_CLOSE_YESTERDAY)));
    EXPECT_EQ(SIM_ERR_POSITION,
              Insert(U1, Limit("90001", SIM_SELL, 1100, 1, SIM_OFFSET_CLOSE_YESTERDAY)));
    // A plain close that trades takes today's lot, the one left to it.
    ASSERT_EQ(SIM_OK, Insert(U2, Limit("90002", SIM_BUY, 1010, 1)));
    ASSERT_EQ(SIM_OK, Insert(U1, Limit("90001", SIM_SELL, 1010, 1, SIM_OFFSET_CLOSE)));
    EXPECT_DOUBLE_EQ(100.0, Account(U1).CloseProfit);
    EXPECT_EQ(SIM_ERR_POSITION, Insert(U1, Limit("90001", SIM_SELL, 1010, 1, SIM_OFFSET_CLOSE)));
    // The close-yesterday order then trades its own lots at their cost.
    ASSERT_EQ(SIM_OK, Insert(U2, Limit("90002", SIM_BUY, 1100, 4)));
    EXPECT_DOUBLE_EQ(100.0 + 4 * 120 * 10, Account(U1).CloseProfit);
}

TEST_F(ExchangeTest, AModifyFreezesAtTheNewPriceAndIsRefusedWhatTheFundsCannotCover) {
    const struct {
        const char *pszName;
        double dPrice;
        int nVolume;
        double dNewPrice;
        int nVolumeChange;
        int nError;
        double dFrozen;  // after the modify
    } cases[] = {
        {"a higher price", 1000, 2, 1050, 0, SIM_OK, 2100},
        {"a lower price", 1000, 2, 950, 0, SIM_OK, 1900},
        {"more lots, all the funds", 1000, 2, 1000, 3, SIM_OK, 5000},
        // 5 lots at 1100 need 5,500 of the 5,000.
        {"a price the funds cannot cover", 900, 5, 1100, 0, SIM_ERR_FUNDS, 4500},
        {"more lots at a higher price", 1000, 2, 1050, 3, SIM_ERR_FUNDS, 2000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pszName);
        Reset(LedgerConfig(5000));
        ASSERT_EQ(SIM_OK, Insert(U2, Limit("90002", SIM_BUY, c.dPrice, c.nVolume)));
        const std::string sOrder = LastSysId();
        EXPECT_EQ(c.nError, Act(U2, sOrder, SIM_ACTION_MODIFY, c.dNewPrice, c.nVolumeChange));
        EXPECT_DOUBLE_EQ(c.dFrozen, Account(U2).FrozenMargin);
        // A refused modify leaves the order as it was.
        const auto order = Only<CFTDOvixOrderField, CFTDOvixQryOrderField>(U2, TID_ReqQryOrder);
        const bool bDone = c.nError == SIM_OK;
        EXPECT_EQ(bDone ? c.dNewPrice : c.dPrice, order.LimitPrice);
        EXPECT_EQ(c.nVolume + (bDone ? c.nVolumeChange : 0), order.VolumeRemain);
        // Cancelled, it frees all it holds.
        ASSERT_EQ(SIM_OK, Act(U2, sOrder, SIM_ACTION_DELETE));
        EXPECT_NEAR(0.0, Account(U2).FrozenMargin, 1e-9);
    }
}

TEST_F(ExchangeTest, TheMarketMakerKeepsABookThatASingleClientTradesWith) {
    m_pExchange->EnableMarketMaker(7, 10, 3);
    for (int i = 0; i < 50; i++) {
        m_pExchange->MakeMarket();
        const COrderBook *pBook = m_pExchange->GetBook("ab2701");
        std::vector<TBookLevel> bids;
        std::vector<TBookLevel> asks;
        pBook->GetDepth(EMatchSide::BUY, 5, &bids);
        pBook->GetDepth(EMatchSide::SELL, 5, &asks);
        ASSERT_EQ(3u, bids.size());
        ASSERT_EQ(3u, asks.size());
        EXPECT_EQ(10, bids[0].nVolume);
        EXPECT_EQ(bids[0].nPrice + 2, asks[0].nPrice);  // one tick each side of the reference
        EXPECT_GE(bids[2].nPrice, 4500);
        EXPECT_LE(asks[2].nPrice, 5500);
        // The halted instrument gets no book.
        EXPECT_EQ(0u, m_pExchange->GetBook("cd2702")->GetRestingCount());
    }
    TOrderTerms market = Limit("90001", SIM_BUY, 0, 15);
    market.chPriceType = SIM_PRICE_MARKET;
    market.chTime = SIM_TIME_IOC;
    ASSERT_EQ(SIM_OK, Insert(U1, market));
    const std::vector<TTopicPackage> topic = Private(U1);
    ASSERT_EQ(3u, topic.size());  // a trade at each of two levels, then all traded
    ASSERT_EQ(TID_RtnTrade, topic[0].nTid);
    EXPECT_EQ(10, topic[0].trade.TradeVolume);
    EXPECT_EQ(5, topic[1].trade.TradeVolume);
    EXPECT_EQ(SIM_STATUS_ALL_TRADED, topic[2].order.OrderStatus);
    // The market maker's own returns reach no user.
    EXPECT_EQ(0, m_pTopics->GetFlow(SERIES_PRIVATE, "-/market-maker")->GetCount());
}

TEST_F(ExchangeTest, AQuoteRestsBothSidesAndItsActionCancelsThem) {
    CFTDOvixInputQuoteField quote;
    std::memset(&quote, 0, sizeof(quote));
    std::strcpy(quote.BrokerID, "0001");
    std::strcpy(quote.InvestorID, "90001");
    std::strcpy(quote.InstrumentID, "ab2701");
    std::strcpy(quote.UserQuoteLocalID, "q1");
    quote.BidVolume = 2;
    quote.BidOffsetFlag = SIM_OFFSET_OPEN;
    quote.BidHedgeFlag = '1';
    quote.BidPrice = 4990;
    quote.AskVolume = 3;
    quote.AskOffsetFlag = SIM_OFFSET_OPEN;
    quote.AskHedgeFlag = '1';
    quote.AskPrice = 5010;
    m_pExchange->InsertQuote(U1, quote, &m_answer);
    ASSERT_EQ(SIM_OK, m_answer.info.ErrorID);
    const COrderBook *pBook = m_pExchange->GetBook("ab2701");
    EXPECT_EQ(2u, pBook->GetRestingCount());
    // A sell at the bid trades with the quote's bid side.
    ASSERT_EQ(SIM_OK, Insert(U2, Limit("90002", SIM_SELL, 4990, 1)));
    EXPECT_EQ(TID_RtnTrade, Private(U2).back().nTid);

    CFTDOvixQuoteActionField action;
    std::memset(&action, 0, sizeof(action));
    std::strcpy(action.BrokerID, "0001");
    std::strcpy(action.UserQuoteLocalID, "q1");
    action.ActionFlag = SIM_ACTION_DELETE;
    m_pExchange->ActOnQuote(U1, action, &m_answer);
    EXPECT_EQ(SIM_OK, m_answer.info.ErrorID);
    EXPECT_EQ(0u, pBook->GetRestingCount());
    EXPECT_EQ(TID_RtnQuote, Private(U1).back().nTid);
    m_pExchange->ActOnQuote(U1, action, &m_answer);
    EXPECT_EQ(SIM_ERR_ORDER_CLOSED, m_answer.info.ErrorID);

    // A crossed quote is refused with an error return.
    quote.AskPrice = 4980;
    m_pExchange->InsertQuote(U1, quote, &m_answer);
    EXPECT_EQ(SIM_ERR_TERMS, m_answer.info.ErrorID);
    EXPECT_EQ(TID_ErrRtnQuoteInsert, Private(U1).back().nTid);
}

TEST_F(ExchangeTest, ARequestForQuoteIsPublishedOnTheQuoteRequestTopic) {
    CFTDOvixReqForQuoteField request;
    std::memset(&request, 0, sizeof(request));
    std::strcpy(request.BrokerID, "0001");
    std::strcpy(request.InvestorID, "90001");
    std::strcpy(request.InstrumentID, "ab2701");
    m_pExchange->RequestQuote(U1, request, &m_answer);
    EXPECT_EQ(SIM_OK, m_answer.info.ErrorID);
    EXPECT_EQ(1, m_pTopics->GetFlow(SERIES_FOR_QUOTE, "")->GetCount());
    std::strcpy(request.InstrumentID, "zz9999");
    m_pExchange->RequestQuote(U1, request, &m_answer);
    EXPECT_EQ(SIM_ERR_UNKNOWN_INSTRUMENT, m_answer.info.ErrorID);
    EXPECT_EQ(1, m_pTopics->GetFlow(SERIES_FOR_QUOTE, "")->GetCount());
}

namespace {

// Stands for a price that does not exist, such as the bid of an empty side or the last price
// before the first trade.
const double NO_VALUE = DBL_MAX;
const char ALL_PARTS[] = "base static last best bid23 ask23 bid45 ask45";

// The last market data update of an instrument on the public topic.
struct TMarketView {
    // Counts every update of the instrument on the topic, while the records below keep the latest.
    // They have no initial values, so they mean something only once this is above 0.
    int nUpdates = 0;
    std::string sParts;  // the parts every update carried, by short name
    CFTDOvixMarketDataBaseField base;
    CFTDOvixMarketDataStaticField statics;
    CFTDOvixMarketDataLastMatchField lastMatch;
    CFTDOvixMarketDataBestPriceField bestPrice;
    CFTDOvixMarketDataBid23Field bid23;
};

class ExchangeMarketDataTest : public ExchangeTest {
protected:
    ExchangeMarketDataTest() { m_pExchange->SetMarketData(true); }

    TMarketView View(const std::string &sInstrument) {
        TMarketView view;
        ReadTopic(SERIES_PUBLIC, "", [&](CFtdcPackage &package) {
            CFTDOvixMarketDataUpdateTimeField time;
            // The public topic carries other packages as well, and updates of all instruments; the
            // update-time record tells which instrument an update belongs to.
            if (package.GetTID() != TID_RtnMarketDataUpdate ||
                package.GetSingleField(DescriptorOf<CFTDOvixMarketDataUpdateTimeField>(), &time) ==
                    0 ||
                sInstrument != time.InstrumentID) {
                return;
            }
            std::string sParts;
            // The order of these calls must match ALL_PARTS, since the names are joined as they
            // are found and compared as one string.
            Take(package, "base", &view.base, &sParts);
            Take(package, "static", &view.statics, &sParts);
            Take(package, "last", &view.lastMatch, &sParts);
            Take(package, "best", &view.bestPrice, &sParts);
            Take(package, "bid23", &view.bid23, &sParts);
            // This record and the two further ones are read just to see whether the update carries
            // them.
            CFTDOvixMarketDataAsk23Field ask23;
            Take(package, "ask23", &ask23, &sParts);
            CFTDOvixMarketDataBid45Field bid45;
            Take(package, "bid45", &bid45, &sParts);
            CFTDOvixMarketDataAsk45Field ask45;
            Take(package, "ask45", &ask45, &sParts);
            // The first update sets the parts and later ones must repeat them. Once two differ,
            // the text "differ" stays, as it equals no list of part names, so a single odd update
            // shows in the final view.
            view.sParts = view.nUpdates++ == 0 || view.sParts == sParts ? sParts : "differ";
        });
        return view;
    }
    template <class TPart>
    static void Take(CFtdcPackage &package, const char *pszName, TPart *pPart,
                     std::string *pParts) {
        // A return of 0 means the package lacks the record, and its name is then left out.
        if (package.GetSingleField(DescriptorOf<TPart>(), pPart) > 0) {
            *pParts += (pParts->empty() ? "" : " ") + std::string(pszName);
        }
    }
};

}  // namespace

TEST_F(ExchangeMarketDataTest, TurningItOnPublishesEveryInstrument) {
    for (const char *pszInstrument : {"ab2701", "cd2702"}) {
        SCOPED_TRACE(pszInstrument);
        const TMarketView view = View(pszInstrument);
        EXPECT_EQ(1, view.nUpdates);
        EXPECT_EQ(ALL_PARTS, view.sParts);
        EXPECT_STREQ("20270104", view.base.TradingDay);
        EXPECT_EQ(NO_VALUE, view.bestPrice.BidPrice1);
        EXPECT_EQ(NO_VALUE, view.lastMatch.LastPrice);
    }
    const TMarketView ab = View("ab2701");
    EXPECT_EQ(5000.0, ab.base.PreSettlementPrice);
    EXPECT_EQ(4500.0, ab.statics.LowerLimitPrice);
    EXPECT_EQ(5500.0, ab.statics.UpperLimitPrice);
    EXPECT_EQ(4.0, ab.lastMatch.OpenInterest);  // the long position held from yesterday
    // Turning it on again publishes nothing more.
    m_pExchange->SetMarketData(true);
    EXPECT_EQ(1, View("ab2701").nUpdates);
}

TEST_F(ExchangeMarketDataTest, EachOrderOrActionThatChangesTheTopPublishesOneUpdate) {
    TOrderTerms ioc = Limit("90001", SIM_BUY, 5000, 1);
    ioc.chTime = SIM_TIME_IOC;
    // Recognised in the loop by its volume of 0, which no other step has.
    const TOrderTerms CANCEL_PREVIOUS = Limit("", SIM_BUY, 0, 0);
    // The steps build on each other: the values are the state after the step, not its change, and
    // an empty side has NO_VALUE as its price and 0 as its volume. A step that leaves the top as
    // it was, a refusal or an immediate order without a match, publishes nothing.
    const struct {
        const char *pszName;
        TSimLogin who;
        TOrderTerms terms;  // CANCEL_PREVIOUS: the previous step's order is cancelled
        int nUpdates;       // published by the step
        double dBid;
        int nBidVolume;
        double dBid2;
        double dAsk;
        int nAskVolume;
        double dLast;
        int nVolume;
        // Price times lots times the multiplier of 10: (1 x 4995 + 2 x 4990) x 10 = 149750.
        double dTurnover;
        // Lots opened by both sides of a trade count once: 4 held from yesterday and 3 newly
        // opened make 7.
        int nOpenInterest;
    } steps[] = {
        {"a buy rests", U1, Limit("90001", SIM_BUY, 4990, 2), 1, 4990, 2, NO_VALUE, NO_VALUE, 0,
         NO_VALUE, 0, 0, 4},
        {"a better buy rests", U1, Limit("90001", SIM_BUY, 4995, 1), 1, 4995, 1, 4990, NO_VALUE, 0,
         NO_VALUE, 0, 0, 4},
        // Two trades, one update: 1 at 4995 and 2 at 4990, three lots opened each side.
        {"a sell takes both", U2, Limit("90002", SIM_SELL, 4990, 3), 1, NO_VALUE, 0, NO_VALUE,
         NO_VALUE, 0, 4990, 3, 149750, 7},
        {"a sell rests", U2, Limit("90002", SIM_SELL, 5010, 2), 1, NO_VALUE, 0, NO_VALUE, 5010, 2,
         4990, 3, 149750, 7},
        {"its cancel", U2, CANCEL_PREVIOUS, 1, NO_VALUE, 0, NO_VALUE, NO_VALUE, 0, 4990, 3, 149750,
         7},
        {"a refused order", U1, Limit("90001", SIM_BUY, 5600, 1), 0, NO_VALUE, 0, NO_VALUE,
         NO_VALUE, 0, 4990, 3, 149750, 7},
        {"an immediate order that finds nothing", U1, ioc, 0, NO_VALUE, 0, NO_VALUE, NO_VALUE, 0,
         4990, 3, 149750, 7},
    };
    std::string sPreviousOrder;
    // Starts from the update that turning market data on has published, so each step is measured
    // by the difference.
    int nUpdates = View("ab2701").nUpdates;
    for (const auto &step : steps) {
        SCOPED_TRACE(step.pszName);
        if (step.terms.nVolume == 0) {
            // The cancel must belong to the same user as the step before it, whose order is still
            // resting.
            ASSERT_EQ(SIM_OK, Act(step.who, sPreviousOrder, SIM_ACTION_DELETE));
        } else {
            // The error code is not checked here because one step is meant to be refused; its
            // unchanged figures and update count show the refusal.
            Insert(step.who, step.terms);
            sPreviousOrder = LastSysId();
        }
        const TMarketView view = View("ab2701");
        EXPECT_EQ(nUpdates + step.nUpdates, view.nUpdates);
        nUpdates = view.nUpdates;
        // Prices are compared exactly, which also tells NO_VALUE from a real price; the turnover
        // is a computed sum and is compared with a tolerance.
        EXPECT_EQ(step.dBid, view.bestPrice.BidPrice1);
        EXPECT_EQ(step.nBidVolume, view.bestPrice.BidVolume1);
        EXPECT_EQ(step.dBid2, view.bid23.BidPrice2);
        EXPECT_EQ(step.dAsk, view.bestPrice.AskPrice1);
        EXPECT_EQ(step.nAskVolume, view.bestPrice.AskVolume1);
        EXPECT_EQ(step.dLast, view.lastMatch.LastPrice);
        EXPECT_EQ(step.nVolume, view.lastMatch.Volume);
        EXPECT_DOUBLE_EQ(step.dTurnover, view.lastMatch.Turnover);
        EXPECT_EQ(step.nOpenInterest, view.lastMatch.OpenInterest);
    }
    const TMarketView view = View("ab2701");
    EXPECT_EQ(ALL_PARTS, view.sParts);
    // The sell at 4990 met the better bid first, so 4995 is both the opening and the highest
    // price, and the second trade at 4990 is the lowest and the last.
    EXPECT_EQ(4995.0, view.statics.OpenPrice);
    EXPECT_EQ(4995.0, view.statics.HighestPrice);
    EXPECT_EQ(4990.0, view.statics.LowestPrice);
    // The other instrument never changed.
    EXPECT_EQ(1, View("cd2702").nUpdates);
}

TEST_F(ExchangeMarketDataTest, AMoveOfTheMarketMakerIsOneUpdatePerInstrument) {
    m_pExchange->EnableMarketMaker(7, 10, 3);
    for (int i = 0; i < 20; i++) {
        SCOPED_TRACE(i);
        const int nBefore = View("ab2701").nUpdates;
        m_pExchange->MakeMarket();
        const TMarketView view = View("ab2701");
        // Six orders replaced, one update at most (none when the walk stood still).
        EXPECT_LE(view.nUpdates, nBefore + 1);
        EXPECT_GE(view.nUpdates, i == 0 ? nBefore + 1 : nBefore);
        std::vector<TBookLevel> bids;
        m_pExchange->GetBook("ab2701")->GetDepth(EMatchSide::BUY, 1, &bids);
        ASSERT_EQ(1u, bids.size());
        EXPECT_EQ(static_cast<double>(bids[0].nPrice), view.bestPrice.BidPrice1);
        EXPECT_EQ(10, view.bestPrice.BidVolume1);
    }
    // The halted instrument has no book to move.
    EXPECT_EQ(1, View("cd2702").nUpdates);
}

TEST_F(ExchangeMarketDataTest, TurnedOffNothingIsPublished) {
    m_pExchange->SetMarketData(false);
    const int nPublic = m_pTopics->GetFlow(SERIES_PUBLIC, "")->GetCount();
    ASSERT_EQ(SIM_OK, Insert(U1, Limit("90001", SIM_BUY, 4990, 2)));
    ASSERT_EQ(SIM_OK, Insert(U2, Limit("90002", SIM_SELL, 4990, 1)));
    EXPECT_EQ(nPublic, m_pTopics->GetFlow(SERIES_PUBLIC, "")->GetCount());
    // On again: the trading of the day so far, which was counted meanwhile.
    m_pExchange->SetMarketData(true);
    const TMarketView view = View("ab2701");
    EXPECT_EQ(2, view.nUpdates);
    EXPECT_EQ(1, view.lastMatch.Volume);
    EXPECT_EQ(4990, view.bestPrice.BidPrice1);
    EXPECT_EQ(1, view.bestPrice.BidVolume1);
}

TEST_F(ExchangeMarketDataTest, ANewDayPublishesEveryInstrumentWithTheDayStartedAgain) {
    ASSERT_EQ(SIM_OK, Insert(U1, Limit("90001", SIM_BUY, 4990, 2)));
    ASSERT_EQ(SIM_OK, Insert(U2, Limit("90002", SIM_SELL, 4990, 2)));
    m_pExchange->NewTradingDay("20270105");
    // The new day's topic: one status and one update of each instrument.
    for (const char *pszInstrument : {"ab2701", "cd2702"}) {
        SCOPED_TRACE(pszInstrument);
        EXPECT_EQ(1, View(pszInstrument).nUpdates);
        EXPECT_STREQ("20270105", View(pszInstrument).base.TradingDay);
    }
    const TMarketView view = View("ab2701");
    EXPECT_EQ(0, view.lastMatch.Volume);
    EXPECT_EQ(NO_VALUE, view.lastMatch.LastPrice);
    EXPECT_EQ(NO_VALUE, view.bestPrice.BidPrice1);
    // The positions, and so the open interest, carry over.
    EXPECT_EQ(6, view.lastMatch.OpenInterest);
}
