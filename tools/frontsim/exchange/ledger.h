// The ledger: the investors' accounts and positions, and the only code that
// changes them. The order side asks it whether an order may be accepted, and
// calls it to freeze what an order holds, to release what a cancel frees and
// to book each fill (margin, the cost of each lot, close profit); the
// administrator's deposits, the start of a day and its roll go through it too.
// Everything else reads it through the const accessors. It knows no store:
// the exchange takes what changed (TakeChanges) and writes it. One thread,
// the simulator's.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "OvixFtdcUserApiStruct.h"
#include "simconfig.h"
#include "simstate.h"

class CSimLedger {
public:
    // With bNoteChanges, every account and position that changes is noted
    // until TakeChanges hands it out.
    explicit CSimLedger(bool bNoteChanges);
    CSimLedger(const CSimLedger &) = delete;
    CSimLedger &operator=(const CSimLedger &) = delete;

    // The margin one lot at dPrice holds (price × multiplier × margin ratio):
    // what an open order freezes for each lot it has not traded yet.
    static double MarginPerLot(const TSimInstrument &instrument, double dPrice);

    // The start of a day, not noted as changed (the roll that starts a day
    // notes everything). OpenAccount opens the account, or gives one held
    // already this identity and start balance.
    void OpenAccount(const std::string &sBroker, const std::string &sInvestor,
                     const std::string &sAccount, double dPreBalance);
    // A lot of the configuration held from before the day (yesterday's).
    void AddYesterdaysLot(const TSimStartPosition &start, const TSimInstrument &instrument);
    // An account and a position as the store kept them, not noted as changed.
    // The position comes without frozen lots: RestoreFrozen counts them again
    // from the resting close orders.
    void LoadAccount(const TSimAccount &account);
    void LoadPosition(const TSimPosition &position);
    void RestoreFrozen(TSimOrder &order);
    // The day's roll: each account starts the new day from its balance, each
    // position's lots become yesterday's at their cost, nothing is frozen.
    void RollDay();

    // Whether an order of these terms may be accepted: an open needs
    // dFrozenPerLot for each lot available, a close that many lots it may
    // take. SIM_OK or the error id.
    int CheckOrder(const CFTDOvixInputOrderField &input, double dFrozenPerLot) const;
    // An accepted order freezes its volume: an open order.dFrozenPerLot for
    // each lot, a close the lots of the position it closes.
    void Freeze(TSimOrder &order);
    // A modify to nNewRemaining lots (an open at dNewFrozenPerLot each):
    // freezes what it adds, frees what it drops, or changes nothing and
    // answers SIM_ERR_FUNDS or SIM_ERR_POSITION when what it adds is not free.
    int Refreeze(TSimOrder &order, double dNewFrozenPerLot, int nNewRemaining);
    // nVolume untraded lots of the order are cancelled: what they hold is free.
    void Release(TSimOrder &order, int nVolume);
    // nVolume lots of the order traded at dPrice: an open adds them to today's
    // lot and holds their margin, a close takes them from its lots with their
    // cost and margin and books the profit. Answers the position booked.
    const TSimPosition &BookFill(TSimOrder &order, const TSimInstrument &instrument, double dPrice,
                                 int nVolume, const std::string &sTradeId);

    // The administrator's deposit (dAmount > 0) or withdrawal (< 0); false
    // for an unknown investor, an amount of 0 or more than is available.
    bool Deposit(const std::string &sBroker, const std::string &sInvestor, double dAmount);

    const TSimAccount *FindAccount(const std::string &sBroker, const std::string &sInvestor) const;
    const TSimPosition *FindPosition(const std::string &sBroker, const std::string &sInvestor,
                                     const std::string &sInstrument, char chDirection,
                                     char chHedge) const;
    // By "broker/investor".
    const std::map<std::string, TSimAccount> &GetAccounts() const { return m_accounts; }
    // In the order they were first held.
    const std::vector<TSimPosition> &GetPositions() const { return m_positions; }

    // Hands out each account and position changed since the last call, once
    // however often it changed, and forgets them.
    void TakeChanges(const std::function<void(const TSimAccount &)> &changedAccount,
                     const std::function<void(const TSimPosition &)> &changedPosition);

private:
    TSimAccount *AccountToChange(const std::string &sBroker, const std::string &sInvestor);
    // The position, opened empty when not held yet.
    TSimPosition &PositionOf(const std::string &sBroker, const std::string &sInvestor,
                             const std::string &sInstrument, char chDirection, char chHedge);
    // The position an order opens or closes, and the account it is booked to,
    // found once and kept in the order.
    TSimPosition &PositionOf(TSimOrder &order);
    TSimAccount &AccountOf(TSimOrder &order);
    void Changed(const TSimAccount &account);
    void Changed(const TSimPosition &position);

    const bool m_bNoteChanges;
    std::map<std::string, TSimAccount> m_accounts;
    std::vector<TSimPosition> m_positions;
    std::unordered_map<std::string, size_t> m_positionIndex;  // key -> place in m_positions
    std::set<std::string> m_changedAccounts;
    std::set<size_t> m_changedPositions;  // places in m_positions
};
