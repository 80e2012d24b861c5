#include "statestore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "compressprotocol/compressutil.h"
#include "frontsim/exchangerun.h"
#include "frontsim/memorystore.h"
#include "frontsim/simtestconfig.h"
#include "ftdcprotocol/ftdfields.h"
#include "ftdcprotocol/ftdpackagedefines.h"
#include "platform/osprocess.h"
#include "topicbook.h"

namespace {

const TSimLogin U1 = RUN_U1;
const TSimLogin U2 = RUN_U2;

// One run of the simulator's state on the file; the run ends with its
// destruction.
struct TRun {
    TRun(const std::string &sPath, const std::string &sDay) {
        std::string sError;
        EXPECT_TRUE(store.Open(sPath, &sError)) << sError;
        pRun.reset(new TExchangeRun(&store, sDay));
        EXPECT_TRUE(pRun->bStarted) << pRun->sError;
    }
    TExchangeRun *operator->() { return pRun.get(); }

    CStateStore store;
    std::unique_ptr<TExchangeRun> pRun;  // ends before the store
};

// Runs statements on the file outside the store (between two runs).
void Execute(const std::string &sPath, const std::string &sSql) {
    sqlite3 *pDb = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(sPath.c_str(), &pDb));
    char *pszError = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(pDb, sSql.c_str(), nullptr, nullptr, &pszError))
        << (pszError != nullptr ? pszError : "");
    // Freeing a null message is allowed, so success needs no branch of its own.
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
    // Each table is read with one statement and rewritten with another on the same connection, the
    // rowid tying the decoded bytes to their row.
    for (const auto &table : TABLES) {
        sqlite3_stmt *pSelect = nullptr;
        sqlite3_stmt *pUpdate = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(pDb, table.pszSelect, -1, &pSelect, nullptr));
        ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(pDb, table.pszUpdate, -1, &pUpdate, nullptr));
        while (sqlite3_step(pSelect) == SQLITE_ROW) {
            unsigned char decoded[8192];
            // Holds the room in the buffer going in and the decoded length coming out, so it has
            // to be set again for every row.
            unsigned int nDecoded = sizeof(decoded);
            ASSERT_EQ(
                0, Decompress(static_cast<const unsigned char *>(sqlite3_column_blob(pSelect, 1)),
                              static_cast<unsigned int>(sqlite3_column_bytes(pSelect, 1)), decoded,
                              &nDecoded));
            sqlite3_bind_int64(pUpdate, 1, sqlite3_column_int64(pSelect, 0));
            sqlite3_bind_blob(pUpdate, 2, decoded, static_cast<int>(nDecoded), SQLITE_TRANSIENT);
            EXPECT_EQ(SQLITE_DONE, sqlite3_step(pUpdate));
            // A statement that has been stepped must be reset before the next row's values can be
            // bound to it.
            sqlite3_reset(pUpdate);
        }
        // Both statements have to be finalized before the connection closes; sqlite3_close refuses
        // while one is still open.
        sqlite3_finalize(pSelect);
        sqlite3_finalize(pUpdate);
    }
    sqlite3_close(pDb);
    // The columns go last, on a fresh connection, once no statement is using the tables.
    Execute(sPath,
            "ALTER TABLE orders DROP COLUMN encoding; ALTER TABLE trades DROP COLUMN encoding;"
            " ALTER TABLE topics DROP COLUMN encoding;");
}

// Everything the store gives back of a day, one line a row, for comparing.
std::vector<std::string> Dump(CSimStore &store, const std::string &sDay) {
    std::vector<std::string> lines;
    auto bytes = [](const void *pData, size_t nLength) {
        std::string sHex;
        char szByte[4];
        for (size_t i = 0; i < nLength; i++) {
            std::snprintf(szByte, sizeof(szByte), "%02x",
                          static_cast<const unsigned char *>(pData)[i]);
            sHex += szByte;
        }
        return sHex;
    };
    auto number = [](double dValue) { return std::to_string(dValue); };
    // A record by its members: a loaded one leaves its padding as it was.
    auto record = [&](const auto &r) {
        const CFieldDescriptor *pType = DescriptorOf<std::decay_t<decltype(r)>>();
        std::vector<char> stream(static_cast<size_t>(pType->GetStreamSize()));
        pType->StructToStream(&r, stream.data());
        return bytes(stream.data(), stream.size());
    };
    store.LoadAccounts(sDay, [&](const TSimAccount &a) {
        lines.push_back("account " + a.sBroker + " " + a.sInvestor + " " + a.sAccount + " " +
                        number(a.dPreBalance) + " " + number(a.dDeposit) + " " +
                        number(a.dWithdraw) + " " + number(a.dCloseProfit) + " " +
                        number(a.dMargin) + " " + number(a.dFrozenMargin));
    });
    store.LoadPositions(sDay, [&](const TSimPosition &p) {
        lines.push_back("position " + p.sBroker + " " + p.sInvestor + " " + p.sInstrument + " " +
                        p.chDirection + p.chHedge + " " + std::to_string(p.nPosition) + " " +
                        std::to_string(p.nYdPosition) + " " + std::to_string(p.nFrozenClosing) +
                        " " + number(p.dCost) + " " + number(p.dYdCost) + " " + number(p.dMargin) +
                        " " + p.sLastTradeId);
    });
    store.LoadOrders(sDay, [&](const TSimOrder &o) {
        lines.push_back("order " + std::to_string(o.nBookId) + " " + number(o.dFrozenPerLot) + " " +
                        std::to_string(o.bClose) + " " + record(o.record));
    });
    store.LoadTrades(sDay,
                     [&](const CFTDOvixTradeField &t) { lines.push_back("trade " + record(t)); });
    store.LoadTopics(
        sDay, [&](uint16_t wSeries, const std::string &sKey, const void *pData, int nLength) {
            lines.push_back("topic " + std::to_string(wSeries) + " " + sKey + " " +
                            bytes(pData, static_cast<size_t>(nLength)));
        });
    for (const std::string &sKey : {std::string("trading_day"), sDay + "/order", sDay + "/trade"}) {
        std::string sValue;
        if (store.GetSetting(sKey, &sValue)) {
            lines.push_back("setting " + sKey + " " + sValue);
        }
    }
    return lines;
}

// Saves what one store gives back of a day into another.
void CopyDay(CSimStore &from, CSimStore &to, const std::string &sDay) {
    from.LoadAccounts(sDay, [&](const TSimAccount &a) { to.SaveAccount(sDay, a); });
    from.LoadPositions(sDay, [&](const TSimPosition &p) { to.SavePosition(sDay, p); });
    from.LoadOrders(sDay, [&](const TSimOrder &o) { to.SaveOrder(o); });
    from.LoadTrades(sDay, [&](const CFTDOvixTradeField &t) { to.SaveTrade(t); });
    std::map<std::pair<uint16_t, std::string>, int> numbers;
    to.SetDay(sDay);
    from.LoadTopics(
        sDay, [&](uint16_t wSeries, const std::string &sKey, const void *pData, int nLength) {
            to.SaveTopicPackage(wSeries, sKey, ++numbers[{wSeries, sKey}], pData, nLength);
        });
    for (const std::string &sKey : {std::string("trading_day"), sDay + "/order", sDay + "/trade"}) {
        std::string sValue;
        if (from.GetSetting(sKey, &sValue)) {
            to.SetSetting(sKey, sValue);
        }
    }
}

class StateStoreTest : public testing::Test {
protected:
    // The process id in the name keeps test programs running at the same time off each other's
    // file.
    StateStoreTest()
        : m_sPath(testing::TempDir() + "ovix-state-" + std::to_string(OsProcessId()) + ".db") {
        std::remove(m_sPath.c_str());
    }
    ~StateStoreTest() override {
        // SQLite may keep a write-ahead log and its shared-memory index beside the database; the
        // empty suffix stands for the database itself.
        for (const char *pszSuffix : {"", "-wal", "-shm"}) {
            std::remove((m_sPath + pszSuffix).c_str());
        }
    }
    std::string m_sPath;
};

}  // namespace

TEST_F(StateStoreTest, ARestartOnTheSameDayFindsOrdersBookAndTopicsAsTheyWere) {
    int nPrivate = 0;
    {
        TRun first(m_sPath, "20270104");
        ASSERT_EQ(SIM_OK, first->Order(U1, "90001", SIM_BUY, 2));
        ASSERT_EQ(SIM_OK, first->Order(U2, "90002", SIM_SELL, 1));
        nPrivate = first->PrivateCount(U1);
        EXPECT_EQ(3, nPrivate);
    }
    TRun second(m_sPath, "20270104");
    EXPECT_EQ(nPrivate, second->PrivateCount(U1));
    EXPECT_EQ(1, second->Count<CFTDOvixQryOrderField>(TID_ReqQryOrder));
    // The buy still rests with 1 lot: a new sell trades with it, under new ids.
    ASSERT_EQ(SIM_OK, second->Order(U2, "90002", SIM_SELL, 1));
    EXPECT_EQ("3", second->LastSysId());
    ASSERT_EQ(2, second->Count<CFTDOvixQryTradeField>(TID_ReqQryTrade));
    const auto *pTrades =
        reinterpret_cast<const CFTDOvixTradeField *>(second->answer.records.data());
    EXPECT_STRNE(pTrades[0].TradeID, pTrades[1].TradeID);
    EXPECT_EQ(nPrivate + 2, second->PrivateCount(U1));
}

// What the exchange saved of two days on the store in memory, saved into the
// file, comes back from it as the store in memory gives it: every column of
// every table, in the same order.
TEST_F(StateStoreTest, TheFileGivesBackWhatWasSavedAsTheStoreInMemoryDoes) {
    CMemoryStore memory;
    {
        TExchangeRun first(&memory, "20270104");
        ASSERT_EQ(SIM_OK, first.Order(U1, "90001", SIM_BUY, 2));
        ASSERT_EQ(SIM_OK, first.Order(U2, "90002", SIM_SELL, 1));
        ASSERT_TRUE(first.exchange.Deposit("0001", "90002", 500));
    }
    {
        TExchangeRun next(&memory, "20270105");
        ASSERT_EQ(SIM_OK, next.Order(U1, "90001", SIM_SELL, 3, SIM_OFFSET_CLOSE_YESTERDAY));
    }
    {
        CStateStore file;
        std::string sError;
        ASSERT_TRUE(file.Open(m_sPath, &sError)) << sError;
        for (const char *pszDay : {"20270104", "20270105"}) {
            CopyDay(memory, file, pszDay);
        }
        file.Commit();
    }
    CStateStore file;
    std::string sError;
    ASSERT_TRUE(file.Open(m_sPath, &sError)) << sError;
    for (const char *pszDay : {"20270104", "20270105"}) {
        SCOPED_TRACE(pszDay);
        const std::vector<std::string> kept = Dump(memory, pszDay);
        EXPECT_GE(kept.size(), 10u);
        EXPECT_EQ(kept, Dump(file, pszDay));
    }
}

TEST_F(StateStoreTest, AFileWrittenWithBlobsAsTheyAreLoadsAndTakesEncodedRowsBeside) {
    {
        TRun first(m_sPath, "20270104");
        ASSERT_EQ(SIM_OK, first->Order(U1, "90001", SIM_BUY, 2));
        ASSERT_EQ(SIM_OK, first->Order(U2, "90002", SIM_SELL, 1));
    }
    DecodeEveryBlob(m_sPath);
    {
        TRun second(m_sPath, "20270104");
        EXPECT_EQ(3, second->PrivateCount(U1));
        EXPECT_EQ(1, second->Count<CFTDOvixQryTradeField>(TID_ReqQryTrade));
        ASSERT_EQ(SIM_OK, second->Order(U2, "90002", SIM_SELL, 1));
    }
    // The rows as they were and the rows written since load together.
    TRun third(m_sPath, "20270104");
    EXPECT_EQ(5, third->PrivateCount(U1));
    EXPECT_EQ(2, third->Count<CFTDOvixQryTradeField>(TID_ReqQryTrade));
    ASSERT_EQ(1, third->Count<CFTDOvixQryOrderField>(TID_ReqQryOrder));
    EXPECT_EQ(
        2,
        reinterpret_cast<const CFTDOvixOrderField *>(third->answer.records.data())->VolumeTraded);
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
            ASSERT_EQ(SIM_OK, first->Order(U1, "90001", SIM_BUY, 2));
            ASSERT_EQ(SIM_OK, first->Order(U2, "90002", SIM_SELL, 1));
        }
        Execute(m_sPath, c.pszDamage);
        TRun second(m_sPath, "20270104");
        EXPECT_EQ(c.nPrivate, second->PrivateCount(U1));
        EXPECT_EQ(c.nOrders, second->Count<CFTDOvixQryOrderField>(TID_ReqQryOrder));
        // Never a number the file gave, though its row did not load.
        ASSERT_EQ(SIM_OK, second->Order(U1, "90001", SIM_BUY, 1));
        EXPECT_EQ("3", second->LastSysId());
    }
}
