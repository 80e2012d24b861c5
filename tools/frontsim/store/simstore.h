// What the simulator keeps of its state, as the exchange, the topic book and
// the front server use it: saves of accounts, positions, orders, trades,
// topic packages and settings gather until Commit hands them over as one
// batch with a ticket (numbered from 1), and GetCommitted tells up to which
// ticket they are kept, which is when the server lets the answers that
// report them leave. Loads give back what a trading day holds. CStateStore
// keeps it in SQLite; the tests have one in memory. Every call but
// GetCommitted comes from the simulator's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "simstate.h"

class CSimStore {
public:
    virtual ~CSimStore() = default;

    // What keeps the state, as a message names it (a file's path, quoted).
    virtual std::string GetName() const = 0;

    // Hands the saves so far, if any, over as one batch and returns the
    // ticket of the last batch handed over.
    virtual uint64_t Commit() = 0;
    // Whether saves wait to be handed over.
    virtual bool HasPending() const = 0;
    // The ticket up to which every handed batch is kept; from any thread.
    virtual uint64_t GetCommitted() const = 0;
    // Waits until every handed batch is kept.
    virtual void WaitCommitted() = 0;
    // Called, on any thread, after each commit that advanced GetCommitted
    // (null: no call). The call must be quick and must not use the store.
    virtual void SetCommitListener(std::function<void()> listener) = 0;

    virtual bool GetSetting(const std::string &sKey, std::string *pValue) = 0;
    virtual void SetSetting(const std::string &sKey, const std::string &sValue) = 0;

    // An account or position of the day, replacing the one of the same key
    // (broker, investor; and instrument, direction, hedge). An order is kept
    // by its TradingDay and OrderSysID, a trade by its TradingDay, TradeID
    // and OrderSysID.
    virtual void SaveAccount(const std::string &sDay, const TSimAccount &account) = 0;
    virtual void SavePosition(const std::string &sDay, const TSimPosition &position) = 0;
    virtual void SaveOrder(const TSimOrder &order) = 0;
    virtual void SaveTrade(const CFTDOvixTradeField &trade) = 0;
    // A topic package of the day SetDay last named, appended after the
    // topic's others.
    virtual void SaveTopicPackage(uint16_t wSeries, const std::string &sKey, int nNumber,
                                  const void *pData, int nLength) = 0;
    virtual void SetDay(const std::string &sDay) = 0;

    // What a trading day holds: accounts and positions in the order they
    // were last saved, orders by their OrderSysID as a number, trades and
    // topic packages in the order they were saved. LoadAccounts is false
    // when the day holds no account. An order comes with its record, book
    // id, frozen margin per lot and whether it closes; what the exchange
    // finds again on use (its place, position and account) is not kept, nor
    // a position's frozen today and yesterday lots.
    virtual bool LoadAccounts(const std::string &sDay,
                              const std::function<void(const TSimAccount &)> &add) = 0;
    virtual void LoadPositions(const std::string &sDay,
                               const std::function<void(const TSimPosition &)> &add) = 0;
    virtual void LoadOrders(const std::string &sDay,
                            const std::function<void(const TSimOrder &)> &add) = 0;
    virtual void LoadTrades(const std::string &sDay,
                            const std::function<void(const CFTDOvixTradeField &)> &add) = 0;
    virtual void LoadTopics(
        const std::string &sDay,
        const std::function<void(uint16_t, const std::string &, const void *, int)> &add) = 0;
};
