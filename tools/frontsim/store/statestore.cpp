#include "statestore.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "compressprotocol/compresspackage.h"
#include "compressprotocol/compressutil.h"
#include "ftdcprotocol/framingpackage.h"
#include "ftdcprotocol/ftdfields.h"

namespace {

// Written batches kept to be filled again: a few, enough for the commits
// that follow each other while the writer writes.
const size_t SPARE_BATCHES = 4;
// Pages of the log (32 MB) after which it is copied into the database file.
const int CHECKPOINT_PAGES = 1000;

const char SCHEMA[] =
    // Large pages for a new file (a file's page size is fixed once it is in
    // the write-ahead mode below): fewer pages and log frames per row written.
    "PRAGMA page_size=32768;"
    // A write-ahead log: a commit has been written to the log file when it
    // returns, so the system's file cache keeps it whatever becomes of the
    // process; how far it also waits for the disk is the durability's
    // synchronous setting, chosen in Open.
    "PRAGMA journal_mode=WAL;"
    "PRAGMA cache_size=-65536;"
    "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS accounts(day TEXT, broker TEXT, investor TEXT, account TEXT,"
    " pre_balance REAL, deposit REAL, withdraw REAL, close_profit REAL, margin REAL,"
    " frozen_margin REAL, balance REAL, available REAL, PRIMARY KEY(day, broker, investor));"
    "CREATE TABLE IF NOT EXISTS positions(day TEXT, broker TEXT, investor TEXT, instrument TEXT,"
    " direction TEXT, hedge TEXT, position INTEGER, yd_position INTEGER, frozen_closing INTEGER,"
    " cost REAL, yd_cost REAL, margin REAL, last_trade TEXT,"
    " PRIMARY KEY(day, broker, investor, instrument, direction, hedge));"
    "CREATE TABLE IF NOT EXISTS orders(day TEXT, order_sys_id TEXT, broker TEXT, investor TEXT,"
    " user_id TEXT, instrument TEXT, direction TEXT, offset TEXT, price REAL, volume INTEGER,"
    " traded INTEGER, status TEXT, book_id INTEGER, frozen_per_lot REAL, record BLOB,"
    " PRIMARY KEY(day, order_sys_id));"
    "CREATE TABLE IF NOT EXISTS trades(day TEXT, trade_id TEXT, order_sys_id TEXT, broker TEXT,"
    " investor TEXT, instrument TEXT, direction TEXT, price REAL, volume INTEGER, record BLOB,"
    " PRIMARY KEY(day, trade_id, order_sys_id));"
    "CREATE TABLE IF NOT EXISTS topics(day TEXT, series INTEGER, topic_key TEXT, number INTEGER,"
    " package BLOB);";

// The tables whose blob (record or package) is encoded as the row's column
// "encoding" says: COMPRESS_METHOD_NONE, the bytes as they are (the rows of
// files written before the column, which is then added with that value), or
// COMPRESS_METHOD_ZERO_RUN, the compression layer's codec, which shrinks the
// records' padding to about a quarter and with it what the writer writes.
const char *const ENCODED_TABLES[] = {"orders", "trades", "topics"};

bool HasColumn(sqlite3 *pDb, const std::string &sTable, const char *pszColumn) {
    sqlite3_stmt *pStatement = nullptr;
    if (sqlite3_prepare_v2(pDb, ("PRAGMA table_info(" + sTable + ")").c_str(), -1, &pStatement,
                           nullptr) != SQLITE_OK) {
        return false;
    }
    bool bFound = false;
    while (!bFound && sqlite3_step(pStatement) == SQLITE_ROW) {
        const unsigned char *pName = sqlite3_column_text(pStatement, 1);
        bFound =
            pName != nullptr && std::strcmp(reinterpret_cast<const char *>(pName), pszColumn) == 0;
    }
    sqlite3_finalize(pStatement);
    return bFound;
}

bool AddEncodingColumns(sqlite3 *pDb) {
    for (const char *pszTable : ENCODED_TABLES) {
        if (HasColumn(pDb, pszTable, "encoding")) {
            continue;
        }
        const std::string sAlter = std::string("ALTER TABLE ") + pszTable +
                                   " ADD COLUMN encoding INTEGER NOT NULL DEFAULT " +
                                   std::to_string(COMPRESS_METHOD_NONE);
        if (sqlite3_exec(pDb, sAlter.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            return false;
        }
    }
    return true;
}

// A blob column's bytes as they were saved, decoded into *pBytes (at most
// nLongest bytes); false when its encoding is unknown or it does not decode.
bool ColumnBytes(sqlite3_stmt *pStatement, int nColumn, int nEncodingColumn, unsigned int nLongest,
                 std::vector<unsigned char> *pBytes) {
    const unsigned char *pBlob =
        static_cast<const unsigned char *>(sqlite3_column_blob(pStatement, nColumn));
    const int nLength = sqlite3_column_bytes(pStatement, nColumn);
    const int nEncoding = sqlite3_column_int(pStatement, nEncodingColumn);
    if (nEncoding == COMPRESS_METHOD_NONE) {
        if (static_cast<unsigned int>(nLength) > nLongest) {
            return false;
        }
        pBytes->assign(pBlob, pBlob + nLength);
        return true;
    }
    if (nEncoding != COMPRESS_METHOD_ZERO_RUN) {
        return false;
    }
    pBytes->resize(nLongest);
    unsigned int nDecoded = nLongest;
    if (Decompress(pBlob, static_cast<unsigned int>(nLength), pBytes->data(), &nDecoded) != 0) {
        return false;
    }
    pBytes->resize(nDecoded);
    return true;
}

// The texts and blobs bound stay where they are until the statement has run
// (the batch being written outlives it): SQLite need not copy them.
void BindText(sqlite3_stmt *pStatement, int nIndex, const std::string &sText) {
    sqlite3_bind_text(pStatement, nIndex, sText.c_str(), static_cast<int>(sText.size()),
                      SQLITE_STATIC);
}

// A record's text, which ends at its zero.
template <size_t N>
void BindText(sqlite3_stmt *pStatement, int nIndex, const char (&szText)[N]) {
    const void *pZero = std::memchr(szText, '\0', N);
    const size_t nLength = pZero != nullptr ? static_cast<const char *>(pZero) - szText : N;
    sqlite3_bind_text(pStatement, nIndex, szText, static_cast<int>(nLength), SQLITE_STATIC);
}

void BindChar(sqlite3_stmt *pStatement, int nIndex, const char &chValue) {
    sqlite3_bind_text(pStatement, nIndex, &chValue, 1, SQLITE_STATIC);
}

// A temporary would be gone before the statement runs.
void BindText(sqlite3_stmt *pStatement, int nIndex, std::string &&sText) = delete;
void BindChar(sqlite3_stmt *pStatement, int nIndex, const char &&chValue) = delete;

std::string ColumnText(sqlite3_stmt *pStatement, int nColumn) {
    const unsigned char *pText = sqlite3_column_text(pStatement, nColumn);
    return pText != nullptr ? reinterpret_cast<const char *>(pText) : "";
}

char ColumnChar(sqlite3_stmt *pStatement, int nColumn) {
    const std::string sText = ColumnText(pStatement, nColumn);
    return sText.empty() ? '\0' : sText[0];
}

// Reads a blob column into a record; false when it is not one of its type.
template <class TRecord>
bool ColumnRecord(sqlite3_stmt *pStatement, int nColumn, int nEncodingColumn, TRecord *pRecord) {
    const CFieldDescriptor *pType = DescriptorOf<TRecord>();
    std::vector<unsigned char> bytes;
    if (!ColumnBytes(pStatement, nColumn, nEncodingColumn,
                     static_cast<unsigned int>(pType->GetStreamSize()), &bytes) ||
        static_cast<int>(bytes.size()) != pType->GetStreamSize()) {
        return false;
    }
    pType->StreamToStruct(pRecord, bytes.data(), static_cast<int>(bytes.size()));
    return true;
}

// Runs a query with the day bound as its first parameter, row by row.
void ForEachRow(sqlite3 *pDb, const char *pszSql, const std::string &sDay,
                const std::function<void(sqlite3_stmt *)> &row) {
    sqlite3_stmt *pStatement = nullptr;
    if (sqlite3_prepare_v2(pDb, pszSql, -1, &pStatement, nullptr) != SQLITE_OK) {
        return;
    }
    BindText(pStatement, 1, sDay);
    while (sqlite3_step(pStatement) == SQLITE_ROW) {
        row(pStatement);
    }
    sqlite3_finalize(pStatement);
}

}  // namespace

bool CStateStore::TBatch::IsEmpty() const {
    return settings.empty() && accounts.empty() && positions.empty() && orders.empty() &&
           trades.empty() && topics.empty();
}

void CStateStore::TBatch::Clear() {
    settings.clear();
    accounts.clear();
    positions.clear();
    orders.clear();
    trades.clear();
    topics.clear();
    packages.clear();
}

// Records are kept in their wire form (big-endian, packed), which the
// field descriptors read back with bounds checks and terminated texts.
template <class TRecord>
void CStateStore::BindRecord(sqlite3_stmt *pStatement, int nIndex, const TRecord &record) {
    const CFieldDescriptor *pType = DescriptorOf<TRecord>();
    m_record.resize(static_cast<size_t>(pType->GetStreamSize()));
    pType->StructToStream(&record, m_record.data());
    BindEncoded(pStatement, nIndex, m_record.data(), static_cast<int>(m_record.size()));
}

void CStateStore::BindEncoded(sqlite3_stmt *pStatement, int nIndex, const void *pData,
                              int nLength) {
    // The encoded form is at most twice as long: the encoding cannot fail.
    m_encoded.resize(2 * static_cast<size_t>(nLength));
    unsigned int nEncoded = static_cast<unsigned int>(m_encoded.size());
    Compress(static_cast<const unsigned char *>(pData), static_cast<unsigned int>(nLength),
             m_encoded.data(), &nEncoded);
    sqlite3_bind_blob(pStatement, nIndex, m_encoded.data(), static_cast<int>(nEncoded),
                      SQLITE_STATIC);
    sqlite3_bind_int(pStatement, nIndex + 1, COMPRESS_METHOD_ZERO_RUN);
}

CStateStore::CStateStore()
    : m_pDb(nullptr),
      m_pBatch(new TBatch),
      m_bWriting(false),
      m_bStopping(false),
      m_nHanded(0),
      m_nCommitted(0),
      m_bFailed(false),
      m_bCheckpointDue(false),
      m_pCheckpointDb(nullptr),
      m_pSaveAccount(nullptr),
      m_pSavePosition(nullptr),
      m_pSaveOrder(nullptr),
      m_pSaveTrade(nullptr),
      m_pSaveTopic(nullptr),
      m_pSetSetting(nullptr) {}

CStateStore::~CStateStore() {
    if (m_pDb == nullptr) {
        return;
    }
    if (m_writer.joinable()) {
        Commit();
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_bStopping = true;
        }
        m_changed.notify_all();
        m_writer.join();
    }
    if (m_checkpointer.joinable()) {
        m_checkpointer.join();
    }
    // The last connection to close copies what is left of the log.
    sqlite3_close(m_pCheckpointDb);
    for (sqlite3_stmt *pStatement : {m_pSaveAccount, m_pSavePosition, m_pSaveOrder, m_pSaveTrade,
                                     m_pSaveTopic, m_pSetSetting}) {
        sqlite3_finalize(pStatement);
    }
    sqlite3_close(m_pDb);
}

bool CStateStore::Open(const std::string &sPath, std::string *pError, EStoreDurability durability) {
    // Process-wide, and only taken before SQLite's first use: no memory
    // statistics, which take a lock on every allocation.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    m_sPath = sPath;
    // One thread uses the connection: SQLite's own locking is not needed.
    if (sqlite3_open_v2(sPath.c_str(), &m_pDb,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        *pError = sPath + ": " + sqlite3_errmsg(m_pDb);
        sqlite3_close(m_pDb);
        m_pDb = nullptr;
        return false;
    }
    char *pszError = nullptr;
    if (sqlite3_exec(m_pDb, SCHEMA, nullptr, nullptr, &pszError) != SQLITE_OK) {
        *pError = sPath + ": " + (pszError != nullptr ? pszError : "cannot create the tables");
        sqlite3_free(pszError);
        return false;
    }
    // NORMAL: the log is forced to the disk only at checkpoints, and a commit
    // lost in a crash of the machine goes with all after it (the file stays
    // consistent). FULL: every commit is forced to the disk before it returns.
    const char *pszSynchronous = durability == EStoreDurability::MACHINE
                                     ? "PRAGMA synchronous=FULL;"
                                     : "PRAGMA synchronous=NORMAL;";
    if (sqlite3_exec(m_pDb, pszSynchronous, nullptr, nullptr, nullptr) != SQLITE_OK ||
        !AddEncodingColumns(m_pDb)) {
        *pError = sPath + ": " + sqlite3_errmsg(m_pDb);
        return false;
    }
    m_pSaveAccount =
        Prepare("INSERT OR REPLACE INTO accounts VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12)");
    m_pSavePosition = Prepare(
        "INSERT OR REPLACE INTO positions VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13)");
    m_pSaveOrder = Prepare(
        "INSERT OR REPLACE INTO orders "
        "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16)");
    m_pSaveTrade =
        Prepare("INSERT OR REPLACE INTO trades VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11)");
    // Topic packages are only ever added, in their order: no key to keep up.
    m_pSaveTopic = Prepare("INSERT INTO topics VALUES(?1,?2,?3,?4,?5,?6)");
    m_pSetSetting = Prepare("INSERT OR REPLACE INTO settings VALUES(?1,?2)");
    if (m_pSaveAccount == nullptr || m_pSavePosition == nullptr || m_pSaveOrder == nullptr ||
        m_pSaveTrade == nullptr || m_pSaveTopic == nullptr || m_pSetSetting == nullptr) {
        *pError = sPath + ": " + sqlite3_errmsg(m_pDb);
        return false;
    }
    if (sPath != ":memory:" && !sPath.empty()) {
        if (sqlite3_open_v2(sPath.c_str(), &m_pCheckpointDb,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
            sqlite3_exec(m_pCheckpointDb, pszSynchronous, nullptr, nullptr, nullptr) != SQLITE_OK) {
            *pError = sPath + ": " + sqlite3_errmsg(m_pCheckpointDb);
            return false;
        }
        // Replaces the checkpoints that the commits would run themselves.
        sqlite3_wal_hook(m_pDb, OnLogCommit, this);
        m_checkpointer = std::thread([this] { Checkpoint(); });
    }
    m_writer = std::thread([this] { WriteBatches(); });
    return true;
}

int CStateStore::OnLogCommit(void *pStore, sqlite3 * /*pDb*/, const char * /*pszName*/,
                             int nPages) {
    if (nPages >= CHECKPOINT_PAGES) {
        CStateStore *pThis = static_cast<CStateStore *>(pStore);
        {
            std::lock_guard<std::mutex> guard(pThis->m_lock);
            pThis->m_bCheckpointDue = true;
        }
        pThis->m_changed.notify_all();
    }
    return SQLITE_OK;
}

void CStateStore::Checkpoint() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [this] { return m_bCheckpointDue || m_bStopping; });
        if (!m_bCheckpointDue) {
            return;
        }
        m_bCheckpointDue = false;
        lock.unlock();
        // Passive: it copies what no reader needs and never blocks the writer;
        // the writer starts the log again once it has all been copied.
        sqlite3_wal_checkpoint_v2(m_pCheckpointDb, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                  nullptr);
        lock.lock();
    }
}

sqlite3_stmt *CStateStore::Prepare(const char *pszSql) {
    sqlite3_stmt *pStatement = nullptr;
    sqlite3_prepare_v2(m_pDb, pszSql, -1, &pStatement, nullptr);
    return pStatement;
}

uint64_t CStateStore::Commit() {
    if (m_pBatch->IsEmpty()) {
        return m_nHanded;
    }
    std::unique_ptr<TBatch> pNext;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_queue.push_back(std::move(m_pBatch));
        m_nHanded++;
        if (!m_spare.empty()) {
            pNext = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }
    m_changed.notify_all();
    m_pBatch = pNext != nullptr ? std::move(pNext) : std::unique_ptr<TBatch>(new TBatch);
    return m_nHanded;
}

void CStateStore::SetCommitListener(std::function<void()> listener) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_listener = std::move(listener);
}

void CStateStore::Drain() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [this] { return m_queue.empty() && !m_bWriting; });
}

void CStateStore::WriteBatches() {
    std::vector<std::unique_ptr<TBatch>> batches;
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_queue.empty() || m_bStopping; });
        if (m_queue.empty()) {
            return;  // stopping, and everything is written
        }
        // What queued up while the last transaction was written goes in one
        // transaction: under load the commits grow instead of falling behind.
        while (!m_queue.empty()) {
            batches.push_back(std::move(m_queue.front()));
            m_queue.pop_front();
        }
        // Every batch handed over so far is in this transaction.
        const uint64_t nTicket = m_nHanded;
        m_bWriting = true;
        lock.unlock();
        sqlite3_exec(m_pDb, "BEGIN", nullptr, nullptr, nullptr);
        for (const std::unique_ptr<TBatch> &pBatch : batches) {
            Write(*pBatch);
            pBatch->Clear();
        }
        const bool bCommitted =
            sqlite3_exec(m_pDb, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!bCommitted) {
            sqlite3_exec(m_pDb, "ROLLBACK", nullptr, nullptr, nullptr);
            if (!m_bFailed) {
                // What was not written is never answered: the answers waiting
                // for it, and all after them, stay held.
                std::fprintf(stderr,
                             "ovix-frontsim: the state cannot be written (%s); "
                             "answers are held from now on\n",
                             sqlite3_errmsg(m_pDb));
            }
            m_bFailed = true;
        }
        lock.lock();
        if (!m_bFailed) {
            m_nCommitted.store(nTicket, std::memory_order_release);
            if (m_listener) {
                m_listener();
            }
        }
        while (!batches.empty() && m_spare.size() < SPARE_BATCHES) {
            m_spare.push_back(std::move(batches.back()));
            batches.pop_back();
        }
        m_bWriting = false;
        m_changed.notify_all();
        // The room of batches beyond the spares (left by a burst) goes back to
        // the system, outside the lock that the simulator's thread takes.
        lock.unlock();
        batches.clear();
        lock.lock();
    }
}

void CStateStore::Write(const TBatch &batch) {
    for (const auto &setting : batch.settings) {
        WriteSetting(setting.first, setting.second);
    }
    for (const auto &account : batch.accounts) {
        WriteAccount(account.first, account.second);
    }
    for (const auto &position : batch.positions) {
        WritePosition(position.first, position.second);
    }
    for (const TSimOrder &order : batch.orders) {
        WriteOrder(order);
    }
    for (const CFTDOvixTradeField &trade : batch.trades) {
        WriteTrade(trade);
    }
    for (const TTopicRow &row : batch.topics) {
        WriteTopic(batch, row);
    }
}

void CStateStore::SetSetting(const std::string &sKey, const std::string &sValue) {
    m_pBatch->settings.emplace_back(sKey, sValue);
}

void CStateStore::SaveAccount(const std::string &sDay, const TSimAccount &account) {
    m_pBatch->accounts.emplace_back(sDay, account);
}

void CStateStore::SavePosition(const std::string &sDay, const TSimPosition &position) {
    m_pBatch->positions.emplace_back(sDay, position);
}

void CStateStore::SaveOrder(const TSimOrder &order) {
    m_pBatch->orders.push_back(order);
}

void CStateStore::SaveTrade(const CFTDOvixTradeField &trade) {
    m_pBatch->trades.push_back(trade);
}

void CStateStore::SaveTopicPackage(uint16_t wSeries, const std::string &sKey, int nNumber,
                                   const void *pData, int nLength) {
    std::vector<char> &packages = m_pBatch->packages;
    m_pBatch->topics.push_back({m_sDay, wSeries, sKey, nNumber, packages.size(), nLength});
    const char *p = static_cast<const char *>(pData);
    packages.insert(packages.end(), p, p + nLength);
}

void CStateStore::Run(sqlite3_stmt *pStatement) {
    sqlite3_step(pStatement);
    sqlite3_reset(pStatement);
    sqlite3_clear_bindings(pStatement);
}

bool CStateStore::GetSetting(const std::string &sKey, std::string *pValue) {
    Drain();
    bool bFound = false;
    ForEachRow(m_pDb, "SELECT value FROM settings WHERE key = ?1", sKey, [&](sqlite3_stmt *p) {
        *pValue = ColumnText(p, 0);
        bFound = true;
    });
    return bFound;
}

void CStateStore::WriteSetting(const std::string &sKey, const std::string &sValue) {
    BindText(m_pSetSetting, 1, sKey);
    BindText(m_pSetSetting, 2, sValue);
    Run(m_pSetSetting);
}

void CStateStore::WriteAccount(const std::string &sDay, const TSimAccount &account) {
    sqlite3_stmt *p = m_pSaveAccount;
    BindText(p, 1, sDay);
    BindText(p, 2, account.sBroker);
    BindText(p, 3, account.sInvestor);
    BindText(p, 4, account.sAccount);
    sqlite3_bind_double(p, 5, account.dPreBalance);
    sqlite3_bind_double(p, 6, account.dDeposit);
    sqlite3_bind_double(p, 7, account.dWithdraw);
    sqlite3_bind_double(p, 8, account.dCloseProfit);
    sqlite3_bind_double(p, 9, account.dMargin);
    sqlite3_bind_double(p, 10, account.dFrozenMargin);
    sqlite3_bind_double(p, 11, account.Balance());
    sqlite3_bind_double(p, 12, account.Available());
    Run(p);
}

void CStateStore::WritePosition(const std::string &sDay, const TSimPosition &position) {
    sqlite3_stmt *p = m_pSavePosition;
    BindText(p, 1, sDay);
    BindText(p, 2, position.sBroker);
    BindText(p, 3, position.sInvestor);
    BindText(p, 4, position.sInstrument);
    BindChar(p, 5, position.chDirection);
    BindChar(p, 6, position.chHedge);
    sqlite3_bind_int(p, 7, position.nPosition);
    sqlite3_bind_int(p, 8, position.nYdPosition);
    sqlite3_bind_int(p, 9, position.nFrozenClosing);
    sqlite3_bind_double(p, 10, position.dCost);
    sqlite3_bind_double(p, 11, position.dYdCost);
    sqlite3_bind_double(p, 12, position.dMargin);
    BindText(p, 13, position.sLastTradeId);
    Run(p);
}

void CStateStore::WriteOrder(const TSimOrder &order) {
    const CFTDOvixOrderField &r = order.record;
    sqlite3_stmt *p = m_pSaveOrder;
    BindText(p, 1, r.TradingDay);
    BindText(p, 2, r.OrderSysID);
    BindText(p, 3, r.BrokerID);
    BindText(p, 4, r.InvestorID);
    BindText(p, 5, r.UserID);
    BindText(p, 6, r.InstrumentID);
    BindChar(p, 7, r.Direction);
    BindChar(p, 8, r.OffsetFlag);
    sqlite3_bind_double(p, 9, r.LimitPrice);
    sqlite3_bind_int(p, 10, r.Volume);
    sqlite3_bind_int(p, 11, r.VolumeTraded);
    BindChar(p, 12, r.OrderStatus);
    sqlite3_bind_int64(p, 13, static_cast<sqlite3_int64>(order.nBookId));
    sqlite3_bind_double(p, 14, order.dFrozenPerLot);
    BindRecord(p, 15, r);
    Run(p);
}

void CStateStore::WriteTrade(const CFTDOvixTradeField &trade) {
    sqlite3_stmt *p = m_pSaveTrade;
    BindText(p, 1, trade.TradingDay);
    BindText(p, 2, trade.TradeID);
    BindText(p, 3, trade.OrderSysID);
    BindText(p, 4, trade.BrokerID);
    BindText(p, 5, trade.InvestorID);
    BindText(p, 6, trade.InstrumentID);
    BindChar(p, 7, trade.Direction);
    sqlite3_bind_double(p, 8, trade.TradePrice);
    sqlite3_bind_int(p, 9, trade.TradeVolume);
    BindRecord(p, 10, trade);
    Run(p);
}

void CStateStore::WriteTopic(const TBatch &batch, const TTopicRow &row) {
    sqlite3_stmt *p = m_pSaveTopic;
    BindText(p, 1, row.sDay);
    sqlite3_bind_int(p, 2, row.wSeries);
    BindText(p, 3, row.sKey);
    sqlite3_bind_int(p, 4, row.nNumber);
    BindEncoded(p, 5, batch.packages.data() + row.nOffset, row.nLength);
    Run(p);
}

bool CStateStore::LoadAccounts(const std::string &sDay,
                               const std::function<void(const TSimAccount &)> &add) {
    Drain();
    bool bAny = false;
    ForEachRow(m_pDb,
               "SELECT broker, investor, account, pre_balance, deposit, withdraw, close_profit,"
               " margin, frozen_margin FROM accounts WHERE day = ?1 ORDER BY rowid",
               sDay, [&](sqlite3_stmt *p) {
                   TSimAccount account;
                   account.sBroker = ColumnText(p, 0);
                   account.sInvestor = ColumnText(p, 1);
                   account.sAccount = ColumnText(p, 2);
                   account.dPreBalance = sqlite3_column_double(p, 3);
                   account.dDeposit = sqlite3_column_double(p, 4);
                   account.dWithdraw = sqlite3_column_double(p, 5);
                   account.dCloseProfit = sqlite3_column_double(p, 6);
                   account.dMargin = sqlite3_column_double(p, 7);
                   account.dFrozenMargin = sqlite3_column_double(p, 8);
                   add(account);
                   bAny = true;
               });
    return bAny;
}

void CStateStore::LoadPositions(const std::string &sDay,
                                const std::function<void(const TSimPosition &)> &add) {
    Drain();
    ForEachRow(m_pDb,
               "SELECT broker, investor, instrument, direction, hedge, position, yd_position,"
               " frozen_closing, cost, yd_cost, margin, last_trade FROM positions WHERE day = ?1"
               " ORDER BY rowid",
               sDay, [&](sqlite3_stmt *p) {
                   TSimPosition position;
                   position.sBroker = ColumnText(p, 0);
                   position.sInvestor = ColumnText(p, 1);
                   position.sInstrument = ColumnText(p, 2);
                   position.chDirection = ColumnChar(p, 3);
                   position.chHedge = ColumnChar(p, 4);
                   position.nPosition = sqlite3_column_int(p, 5);
                   position.nYdPosition = sqlite3_column_int(p, 6);
                   position.nFrozenClosing = sqlite3_column_int(p, 7);
                   position.dCost = sqlite3_column_double(p, 8);
                   position.dYdCost = sqlite3_column_double(p, 9);
                   position.dMargin = sqlite3_column_double(p, 10);
                   position.sLastTradeId = ColumnText(p, 11);
                   add(position);
               });
}

void CStateStore::LoadOrders(const std::string &sDay,
                             const std::function<void(const TSimOrder &)> &add) {
    Drain();
    ForEachRow(m_pDb,
               "SELECT book_id, frozen_per_lot, record, encoding FROM orders WHERE day = ?1"
               " ORDER BY CAST(order_sys_id AS INTEGER)",
               sDay, [&](sqlite3_stmt *p) {
                   TSimOrder order;
                   if (!ColumnRecord(p, 2, 3, &order.record)) {
                       return;
                   }
                   order.nBookId = static_cast<uint64_t>(sqlite3_column_int64(p, 0));
                   order.dFrozenPerLot = sqlite3_column_double(p, 1);
                   order.bClose = order.record.OffsetFlag != SIM_OFFSET_OPEN;
                   add(order);
               });
}

void CStateStore::LoadTrades(const std::string &sDay,
                             const std::function<void(const CFTDOvixTradeField &)> &add) {
    Drain();
    ForEachRow(m_pDb, "SELECT record, encoding FROM trades WHERE day = ?1 ORDER BY rowid", sDay,
               [&](sqlite3_stmt *p) {
                   CFTDOvixTradeField trade;
                   if (ColumnRecord(p, 0, 1, &trade)) {
                       add(trade);
                   }
               });
}

void CStateStore::LoadTopics(
    const std::string &sDay,
    const std::function<void(uint16_t, const std::string &, const void *, int)> &add) {
    Drain();
    std::vector<unsigned char> package;
    ForEachRow(m_pDb,
               "SELECT series, topic_key, package, encoding FROM topics WHERE day = ?1"
               " ORDER BY rowid",
               sDay, [&](sqlite3_stmt *p) {
                   // No package is longer than what one framing package carries.
                   if (ColumnBytes(p, 2, 3, FRAMING_MAX_CONTENT, &package)) {
                       add(static_cast<uint16_t>(sqlite3_column_int(p, 0)), ColumnText(p, 1),
                           package.data(), static_cast<int>(package.size()));
                   }
               });
}
