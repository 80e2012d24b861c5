// A state store in memory for the simulator's tests (see CSimStore): it keeps
// what is saved by the keys the SQLite store keeps it by and gives it back
// in the same order, without a file. One store outlives the exchanges that
// use it, so that runs one after the other find the state as a restart
// finds its file. The saves become visible to the loads when Commit hands
// them over, as the file's do, and count as committed at once (the listener
// is called inside Commit). One thread, the test's or the server's.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "simstore.h"

class CMemoryStore : public CSimStore {
public:
    std::string GetName() const override { return "in memory"; }
    uint64_t Commit() override {
        if (!m_pending.empty()) {
            for (const auto &save : m_pending) {
                save();
            }
            m_pending.clear();
            m_nCommitted.store(m_nCommitted.load() + 1);
            if (m_listener) {
                m_listener();
            }
        }
        return m_nCommitted.load();
    }
    bool HasPending() const override { return !m_pending.empty(); }
    uint64_t GetCommitted() const override { return m_nCommitted.load(); }
    void WaitCommitted() override {}
    void SetCommitListener(std::function<void()> listener) override { m_listener = listener; }

    bool GetSetting(const std::string &sKey, std::string *pValue) override {
        auto it = m_settings.find(sKey);
        if (it == m_settings.end()) {
            return false;
        }
        *pValue = it->second;
        return true;
    }
    void SetSetting(const std::string &sKey, const std::string &sValue) override {
        m_pending.push_back([=] { m_settings[sKey] = sValue; });
    }

    void SaveAccount(const std::string &sDay, const TSimAccount &account) override {
        m_pending.push_back([=] {
            m_accounts.Put({sDay, account.sBroker, account.sInvestor}, account);
        });
    }
    void SavePosition(const std::string &sDay, const TSimPosition &position) override {
        TSimPosition kept = position;
        kept.nFrozenToday = 0;
        kept.nFrozenYesterday = 0;
        m_pending.push_back([=] {
            m_positions.Put({sDay, kept.sBroker, kept.sInvestor, kept.sInstrument,
                             std::string(1, kept.chDirection), std::string(1, kept.chHedge)},
                            kept);
        });
    }
    void SaveOrder(const TSimOrder &order) override {
        TSimOrder kept;
        kept.record = order.record;
        kept.nBookId = order.nBookId;
        kept.dFrozenPerLot = order.dFrozenPerLot;
        kept.bClose = order.record.OffsetFlag != SIM_OFFSET_OPEN;
        m_pending.push_back([=] {
            m_orders.Put({kept.record.TradingDay, kept.record.OrderSysID}, kept);
        });
    }
    void SaveTrade(const CFTDOvixTradeField &trade) override {
        m_pending.push_back([=] {
            m_trades.Put({trade.TradingDay, trade.TradeID, trade.OrderSysID}, trade);
        });
    }
    void SaveTopicPackage(uint16_t wSeries, const std::string &sKey, int /*nNumber*/,
                          const void *pData, int nLength) override {
        const TTopicPackage package = {
            m_sDay, wSeries, sKey,
            std::string(static_cast<const char *>(pData), static_cast<size_t>(nLength))};
        m_pending.push_back([=] { m_topics.push_back(package); });
    }
    void SetDay(const std::string &sDay) override { m_sDay = sDay; }

    bool LoadAccounts(const std::string &sDay,
                      const std::function<void(const TSimAccount &)> &add) override {
        return m_accounts.Load(sDay, add) > 0;
    }
    void LoadPositions(const std::string &sDay,
                       const std::function<void(const TSimPosition &)> &add) override {
        m_positions.Load(sDay, add);
    }
    // By OrderSysID as a number, as the file gives them.
    void LoadOrders(const std::string &sDay,
                    const std::function<void(const TSimOrder &)> &add) override {
        std::vector<TSimOrder> orders;
        m_orders.Load(sDay, [&](const TSimOrder &order) { orders.push_back(order); });
        std::stable_sort(orders.begin(), orders.end(), [](const TSimOrder &a, const TSimOrder &b) {
            return std::atoll(a.record.OrderSysID) < std::atoll(b.record.OrderSysID);
        });
        std::for_each(orders.begin(), orders.end(), add);
    }
    void LoadTrades(const std::string &sDay,
                    const std::function<void(const CFTDOvixTradeField &)> &add) override {
        m_trades.Load(sDay, add);
    }
    void LoadTopics(
        const std::string &sDay,
        const std::function<void(uint16_t, const std::string &, const void *, int)> &add) override {
        for (const TTopicPackage &package : m_topics) {
            if (package.sDay == sDay) {
                add(package.wSeries, package.sKey, package.bytes.data(),
                    static_cast<int>(package.bytes.size()));
            }
        }
    }

private:
    // Rows by their key (the trading day first); a row saved again replaces
    // the one of its key and moves behind the others, as a replaced row of
    // the file does.
    template <class TRow>
    class CRows {
    public:
        void Put(const std::vector<std::string> &key, const TRow &row) {
            m_rows[key] = std::make_pair(++m_nSaved, row);
        }
        // Calls add with the day's rows in the order they were saved; the count.
        size_t Load(const std::string &sDay, const std::function<void(const TRow &)> &add) const {
            std::vector<const std::pair<uint64_t, TRow> *> rows;
            for (const auto &entry : m_rows) {
                if (entry.first[0] == sDay) {
                    rows.push_back(&entry.second);
                }
            }
            std::sort(rows.begin(), rows.end(),
                      [](const auto *a, const auto *b) { return a->first < b->first; });
            for (const auto *pRow : rows) {
                add(pRow->second);
            }
            return rows.size();
        }

    private:
        std::map<std::vector<std::string>, std::pair<uint64_t, TRow>> m_rows;
        uint64_t m_nSaved = 0;
    };
    struct TTopicPackage {
        std::string sDay;
        uint16_t wSeries;
        std::string sKey;
        std::string bytes;
    };

    std::vector<std::function<void()>> m_pending;  // the saves not handed over yet
    std::atomic<uint64_t> m_nCommitted{0};
    std::function<void()> m_listener;
    std::string m_sDay;
    std::map<std::string, std::string> m_settings;
    CRows<TSimAccount> m_accounts;
    CRows<TSimPosition> m_positions;
    CRows<TSimOrder> m_orders;
    CRows<CFTDOvixTradeField> m_trades;
    std::vector<TTopicPackage> m_topics;
};
