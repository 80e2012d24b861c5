// The simulator's state in SQLite (see CSimStore): accounts, positions,
// orders, trades and topic packages, each kept per trading day, and a few
// settings (the current trading day, the id counters). Records and packages
// are kept zero-run encoded, which the writer does. Commit hands the batch to
// the store's writer thread, which writes it as one transaction (batches that
// queue up while the writer is busy go in one transaction together: a group
// commit); a batch counts as committed once it is in the database file (and,
// with machine durability, on the disk). Every value goes in as a bound
// parameter. The calls come from one thread, the simulator's; the reads wait
// until the writer has written everything before them. A checkpointer thread
// copies the log into the database file on a connection of its own, so that
// no commit waits for a checkpoint's disk flushes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "simstore.h"

struct sqlite3;
struct sqlite3_stmt;

// What a commit survives. PROCESS: the end of the program in any way (a
// commit is in the system's file cache when it counts as committed); MACHINE:
// also a crash or power loss of the machine (each commit is forced to the disk
// first).
enum class EStoreDurability { PROCESS, MACHINE };

class CStateStore : public CSimStore {
public:
    CStateStore();
    ~CStateStore() override;
    CStateStore(const CStateStore &) = delete;
    CStateStore &operator=(const CStateStore &) = delete;

    // Opens (or creates) the database file and starts the writer; false with
    // a message.
    bool Open(const std::string &sPath, std::string *pError,
              EStoreDurability durability = EStoreDurability::PROCESS);

    std::string GetName() const override { return "'" + m_sPath + "'"; }
    uint64_t Commit() override;
    bool HasPending() const override { return !m_pBatch->IsEmpty(); }
    uint64_t GetCommitted() const override { return m_nCommitted.load(std::memory_order_acquire); }
    void WaitCommitted() override { Drain(); }
    // Called on the writer's thread.
    void SetCommitListener(std::function<void()> listener) override;

    bool GetSetting(const std::string &sKey, std::string *pValue) override;
    void SetSetting(const std::string &sKey, const std::string &sValue) override;

    void SaveAccount(const std::string &sDay, const TSimAccount &account) override;
    void SavePosition(const std::string &sDay, const TSimPosition &position) override;
    void SaveOrder(const TSimOrder &order) override;
    void SaveTrade(const CFTDOvixTradeField &trade) override;
    void SaveTopicPackage(uint16_t wSeries, const std::string &sKey, int nNumber, const void *pData,
                          int nLength) override;
    void SetDay(const std::string &sDay) override { m_sDay = sDay; }

    bool LoadAccounts(const std::string &sDay,
                      const std::function<void(const TSimAccount &)> &add) override;
    void LoadPositions(const std::string &sDay,
                       const std::function<void(const TSimPosition &)> &add) override;
    void LoadOrders(const std::string &sDay,
                    const std::function<void(const TSimOrder &)> &add) override;
    void LoadTrades(const std::string &sDay,
                    const std::function<void(const CFTDOvixTradeField &)> &add) override;
    void LoadTopics(
        const std::string &sDay,
        const std::function<void(uint16_t, const std::string &, const void *, int)> &add) override;

private:
    // A topic package; its bytes are in the batch's packages, from nOffset.
    struct TTopicRow {
        std::string sDay;
        uint16_t wSeries;
        std::string sKey;
        int nNumber;
        size_t nOffset;
        int nLength;
    };
    // The saves between two commits, written in this order per kind. A
    // written batch goes back to the simulator's thread to be filled again,
    // so that its vectors keep their room.
    struct TBatch {
        std::vector<std::pair<std::string, std::string>> settings;
        std::vector<std::pair<std::string, TSimAccount>> accounts;
        std::vector<std::pair<std::string, TSimPosition>> positions;
        std::vector<TSimOrder> orders;
        std::vector<CFTDOvixTradeField> trades;
        std::vector<TTopicRow> topics;
        std::vector<char> packages;  // the topic packages back to back
        bool IsEmpty() const;
        void Clear();
    };

    sqlite3_stmt *Prepare(const char *pszSql);
    void Run(sqlite3_stmt *pStatement);
    // Waits until the writer has written every batch handed to it.
    void Drain();
    void WriteBatches();  // the writer thread
    void Checkpoint();    // the checkpointer thread
    // After each commit, with the pages the log holds: a checkpoint is due
    // when they are many.
    static int OnLogCommit(void *pStore, sqlite3 *pDb, const char *pszName, int nPages);
    // One batch's rows, inside the writer's transaction.
    void Write(const TBatch &batch);
    void WriteSetting(const std::string &sKey, const std::string &sValue);
    void WriteAccount(const std::string &sDay, const TSimAccount &account);
    void WritePosition(const std::string &sDay, const TSimPosition &position);
    void WriteOrder(const TSimOrder &order);
    void WriteTrade(const CFTDOvixTradeField &trade);
    void WriteTopic(const TBatch &batch, const TTopicRow &row);
    // Binds a record in its wire form; the bytes stay until the next call.
    template <class TRecord>
    void BindRecord(sqlite3_stmt *pStatement, int nIndex, const TRecord &record);
    // Binds the bytes zero-run encoded as parameter nIndex and their encoding
    // as nIndex + 1; the encoded bytes stay until the next call.
    void BindEncoded(sqlite3_stmt *pStatement, int nIndex, const void *pData, int nLength);

    sqlite3 *m_pDb;
    std::string m_sPath;
    std::string m_sDay;
    std::unique_ptr<TBatch> m_pBatch;  // the simulator's thread only

    std::mutex m_lock;  // guards the queue and the writer's state
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<TBatch>> m_queue;
    std::vector<std::unique_ptr<TBatch>> m_spare;  // written, to be filled again
    bool m_bWriting;
    bool m_bStopping;
    uint64_t m_nHanded;  // the ticket of the last batch handed over
    std::atomic<uint64_t> m_nCommitted;
    std::function<void()> m_listener;  // under m_lock
    bool m_bFailed;  // a transaction failed: nothing counts as committed from then on
    bool m_bCheckpointDue;
    sqlite3 *m_pCheckpointDb;  // the checkpointer's connection; null for a database in memory
    std::thread m_checkpointer;
    std::thread m_writer;
    sqlite3_stmt *m_pSaveAccount;
    sqlite3_stmt *m_pSavePosition;
    sqlite3_stmt *m_pSaveOrder;
    sqlite3_stmt *m_pSaveTrade;
    sqlite3_stmt *m_pSaveTopic;
    sqlite3_stmt *m_pSetSetting;
    std::vector<char> m_record;            // the writer's record in wire form
    std::vector<unsigned char> m_encoded;  // and its blob as written
};
