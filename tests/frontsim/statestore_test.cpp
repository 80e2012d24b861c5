#include "statestore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "compressprotocol/compressutil.h"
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
        EXPECT_TRUE(pExchange->Start(sDay, &sError)) << sError;
    }
    ~TRun() { pExchange->Commit(); }

    int Order(const TSimLogin &who, const char *pszInvestor, char chDirection, int nVolume,
              char chOffset = SIM_OFFSET_OPEN) {
        CFTDOvixInputOrderField input;
        std::memset(&input, 0, sizeof(input));
        std::strcpy(input.BrokerID, "0001");
        std::strcpy(input.InvestorID, pszInvestor);
        std::strcpy(input.InstrumentID, "ab2701");
        // The user's next id, as an application takes it from its login.
        CFTDOvixRspUserLoginField login;
        pExchange->FillLogin(who, &login);
        std::snprintf(input.UserOrderLocalID, sizeof(input.UserOrderLocalID), "%d",
                      std::atoi(login.MaxOrderLocalID) + 1);
        input.OrderPriceType = SIM_PRICE_LIMIT;
        input.Direction = chDirection;
        input.OffsetFlag = chOffset;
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

// Runs statements on the file outside the store (between two runs).
void Execute(const std::string &sPath, const std::string &sSql) {
    sqlite3 *pDb = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(sPath.c_str(), &pDb));
    char *pszError = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(pDb, sSql.c_str(), nullptr, nullptr, &pszError))
        << (pszError != nullptr ? pszError : "");
    sqlite3_free(pszError);
    sqlite3_close(pDb);
}

// Turns the file into one of the form written before blobs were encoded: every
// blob decoded back to its bytes as they are, and no encoding column.
void DecodeEveryBlob(const std::string &sPath) {
    sqlite3 *pDb = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(sPath.c_str(), &pDb));
    const struct {
        const char *pszSelect;
        const char *pszUpdate;
    } TABLES[] = {
        {"SELECT rowid, record FROM orders", "UPDATE orders SET record = ?2 WHERE rowid = ?1"},
        {"SELECT rowid, record FROM trades", "UPDATE trades SET record = ?2 WHERE rowid = ?1"},
        {"SELECT rowid, package FROM topics", "UPDATE topics SET package = ?2 WHERE rowid = ?1"},
    };
    for (const auto &table : TABLES) {
        sqlite3_stmt *pSelect = nullptr;
        sqlite3_stmt *pUpdate = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(pDb, table.pszSelect, -1, &pSelect, nullptr));
        ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(pDb, table.pszUpdate, -1, &pUpdate, nullptr));
        while (sqlite3_step(pSelect) == SQLITE_ROW) {
            unsigned char decoded[8192];
            unsigned int nDecoded = sizeof(decoded);
            ASSERT_EQ(
                0, Decompress(static_cast<const unsigned char *>(sqlite3_column_blob(pSelect, 1)),
                              static_cast<unsigned int>(sqlite3_column_bytes(pSelect, 1)), decoded,
                              &nDecoded));
            sqlite3_bind_int64(pUpdate, 1, sqlite3_column_int64(pSelect, 0));
            sqlite3_bind_blob(pUpdate, 2, decoded, static_cast<int>(nDecoded), SQLITE_TRANSIENT);
            EXPECT_EQ(SQLITE_DONE, sqlite3_step(pUpdate));
            sqlite3_reset(pUpdate);
        }
        sqlite3_finalize(pSelect);
        sqlite3_finalize(pUpdate);
    }
    sqlite3_close(pDb);
    Execute(sPath,
            "ALTER TABLE orders DROP COLUMN encoding; ALTER TABLE trades DROP COLUMN encoding;"
            " ALTER TABLE topics DROP COLUMN encoding;");
}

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

TEST_F(StateStoreTest, ARestartCountsWhatCloseYesterdayOrdersHoldOfTheirLotAgain) {
    {
        TRun first(m_sPath, "20270104");
        ASSERT_EQ(SIM_OK, first.Order(U2, "90002", SIM_SELL, 1));
        ASSERT_EQ(SIM_OK, first.Order(U1, "90001", SIM_BUY, 1));  // today's lot
        ASSERT_EQ(SIM_OK, first.Order(U1, "90001", SIM_SELL, 2, SIM_OFFSET_CLOSE_YESTERDAY));
    }
    // Of yesterday's 4 lots the resting order holds 2.
    TRun second(m_sPath, "20270104");
    EXPECT_EQ(SIM_ERR_POSITION, second.Order(U1, "90001", SIM_SELL, 3, SIM_OFFSET_CLOSE_YESTERDAY));
    EXPECT_EQ(SIM_OK, second.Order(U1, "90001", SIM_SELL, 2, SIM_OFFSET_CLOSE_YESTERDAY));
}

TEST_F(StateStoreTest, ADayBeforeTheFilesLatestStartsOnlyWhenTheFileHoldsIt) {
    { TRun first(m_sPath, "20270104"); }
    {
        TRun next(m_sPath, "20270106");
        std::string sWhy;
        EXPECT_FALSE(next.pExchange->MayStartNewDay("20270105", &sWhy));
        EXPECT_NE(std::string::npos, sWhy.find("not after the current day")) << sWhy;
    }
    // A day it holds resumes, and no later day can start from it but one
    // after the latest, whose ids would otherwise be given again.
    TRun resumed(m_sPath, "20270104");
    std::string sWhy;
    EXPECT_FALSE(resumed.pExchange->MayStartNewDay("20270106", &sWhy));
    EXPECT_NE(std::string::npos, sWhy.find("not after the state file's day 20270106")) << sWhy;
    EXPECT_TRUE(resumed.pExchange->MayStartNewDay("20270107", &sWhy));
    // A day it does not hold, before its latest, does not start.
    CTopicBook topics(nullptr);
    CExchange exchange(SimTestConfig(), &resumed.store, &topics);
    EXPECT_FALSE(exchange.Start("20270105", &sWhy));
    EXPECT_NE(std::string::npos, sWhy.find("before the state file's day 20270106")) << sWhy;
}

TEST_F(StateStoreTest, AFileWrittenWithBlobsAsTheyAreLoadsAndTakesEncodedRowsBeside) {
    {
        TRun first(m_sPath, "20270104");
        ASSERT_EQ(SIM_OK, first.Order(U1, "90001", SIM_BUY, 2));
        ASSERT_EQ(SIM_OK, first.Order(U2, "90002", SIM_SELL, 1));
    }
    DecodeEveryBlob(m_sPath);
    CFTDOvixQryTradeField trades;
    std::memset(&trades, 0, sizeof(trades));
    {
        TRun second(m_sPath, "20270104");
        EXPECT_EQ(3, second.PrivateCount(U1));
        EXPECT_EQ(1, second.Count(TID_ReqQryTrade, &trades));
        ASSERT_EQ(SIM_OK, second.Order(U2, "90002", SIM_SELL, 1));
    }
    // The rows as they were and the rows written since load together.
    TRun third(m_sPath, "20270104");
    EXPECT_EQ(5, third.PrivateCount(U1));
    EXPECT_EQ(2, third.Count(TID_ReqQryTrade, &trades));
    CFTDOvixQryOrderField orders;
    std::memset(&orders, 0, sizeof(orders));
    ASSERT_EQ(1, third.Count(TID_ReqQryOrder, &orders));
    EXPECT_EQ(
        2, reinterpret_cast<const CFTDOvixOrderField *>(third.answer.records.data())->VolumeTraded);
}

TEST_F(StateStoreTest, ABlobThatDoesNotDecodeIsLeftOut) {
    const struct {
        const char *pszDamage;
        int nPrivate;  // of U1 after the restart
        int nOrders;   // of U1's investor
    } CASES[] = {
        // An escape cut short, a package longer than any, an unknown encoding.
        {"UPDATE topics SET package = X'01E0' WHERE rowid = (SELECT max(rowid) FROM topics"
         " WHERE topic_key = '0001/u1')",
         2, 1},
        {"UPDATE topics SET package = zeroblob(9000), encoding = 0 WHERE rowid = (SELECT"
         " max(rowid) FROM topics WHERE topic_key = '0001/u1')",
         2, 1},
        {"UPDATE orders SET encoding = 7 WHERE order_sys_id = '1'", 3, 0},
        {"UPDATE orders SET record = X'EF' WHERE order_sys_id = '1'", 3, 0},
    };
    for (const auto &c : CASES) {
        SCOPED_TRACE(c.pszDamage);
        for (const char *pszSuffix : {"", "-wal", "-shm"}) {
            std::remove((m_sPath + pszSuffix).c_str());
        }
        {
            TRun first(m_sPath, "20270104");
            ASSERT_EQ(SIM_OK, first.Order(U1, "90001", SIM_BUY, 2));
            ASSERT_EQ(SIM_OK, first.Order(U2, "90002", SIM_SELL, 1));
        }
        Execute(m_sPath, c.pszDamage);
        TRun second(m_sPath, "20270104");
        EXPECT_EQ(c.nPrivate, second.PrivateCount(U1));
        CFTDOvixQryOrderField orders;
        std::memset(&orders, 0, sizeof(orders));
        EXPECT_EQ(c.nOrders, second.Count(TID_ReqQryOrder, &orders));
    }
}
