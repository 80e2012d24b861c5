// The simulator's state in SQLite: accounts, positions, orders, trades and
// topic packages, each kept per trading day, and a few settings (the current
// trading day, the id counters). Writes join one open transaction that
// Commit ends (the simulator commits every few milliseconds and on a clean
// stop), so a restart finds everything that was acknowledged. Every value
// goes in as a bound parameter. Single-threaded: the simulator's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "simstate.h"

struct sqlite3;
struct sqlite3_stmt;

class CStateStore {
public:
    CStateStore();
    ~CStateStore();
    CStateStore(const CStateStore &) = delete;
    CStateStore &operator=(const CStateStore &) = delete;

    // Opens (or creates) the database file; false with a message.
    bool Open(const std::string &sPath, std::string *pError);
    // Ends the open transaction, if any.
    void Commit();

    bool GetSetting(const std::string &sKey, std::string *pValue);
    void SetSetting(const std::string &sKey, const std::string &sValue);

    void SaveAccount(const std::string &sDay, const TSimAccount &account);
    void SavePosition(const std::string &sDay, const TSimPosition &position);
    void SaveOrder(const TSimOrder &order);
    void SaveTrade(const CFTDOvixTradeField &trade);
    void SaveTopicPackage(uint16_t wSeries, const std::string &sKey, int nNumber, const void *pData,
                          int nLength);
    // The trading day the topic packages saved from now on belong to.
    void SetDay(const std::string &sDay) { m_sDay = sDay; }

    // What a trading day holds, in the order it was saved; false when the
    // database holds nothing for the day.
    bool LoadAccounts(const std::string &sDay, const std::function<void(const TSimAccount &)> &add);
    void LoadPositions(const std::string &sDay,
                       const std::function<void(const TSimPosition &)> &add);
    void LoadOrders(const std::string &sDay, const std::function<void(const TSimOrder &)> &add);
    void LoadTrades(const std::string &sDay,
                    const std::function<void(const CFTDOvixTradeField &)> &add);
    void LoadTopics(
        const std::string &sDay,
        const std::function<void(uint16_t, const std::string &, const void *, int)> &add);

private:
    sqlite3_stmt *Prepare(const char *pszSql);
    void Begin();
    void Run(sqlite3_stmt *pStatement);

    sqlite3 *m_pDb;
    bool m_bInTransaction;
    std::string m_sDay;
    sqlite3_stmt *m_pSaveAccount;
    sqlite3_stmt *m_pSavePosition;
    sqlite3_stmt *m_pSaveOrder;
    sqlite3_stmt *m_pSaveTrade;
    sqlite3_stmt *m_pSaveTopic;
    sqlite3_stmt *m_pSetSetting;
};
