/*
 * Keeps the accounts and positions of the investors and moves money and lots through the life of
 * an order. CheckOrder tests whether an order can be covered, Freeze then sets aside money for an
 * open or lots for a close, and each fill turns part of that into margin or closed lots; Release
 * gives back what will not trade. Freeze does not test again, so the check has to come first.
 * Accounts are found by a text key and positions through an index into one growing list, and
 * orders remember both once found. Changes are collected until TakeChanges hands them over.
 */
#include "ledger.h"

#include <algorithm>

#include "simerrors.h"

namespace {

// The lot rules of one position. A position holds yesterday's lot and
// today's, each at its own cost; a plain close takes yesterday's first, a
// close-today or close-yesterday only its own.

// The cost of nTaken of the nHeld lots that together cost dCost; all of it
// when all are taken, so that an emptied lot keeps no rounding rest.
double CostOf(double dCost, int nHeld, int nTaken) {
    // Keeps the division below from dividing by zero when the lot is empty. Otherwise the cost is
    // shared evenly: 1 of 4 lots that cost 1,000 together takes 250.
    if (nTaken == 0 || nHeld == 0) {
        return 0;
    }
    return nTaken == nHeld ? dCost : dCost * nTaken / nHeld;
}

// The lots an order with this close offset may still take: what is held less
// what other close orders hold frozen, and for a close-today or
// close-yesterday no more than what its own lot holds beyond that.
int FreeToClose(const TSimPosition &position, char chOffset) {
    // Say 10 lots are held, 6 of them yesterday's, and 3 are frozen, 2 of those by close-today
    // orders. A plain close may take 10 - 3 = 7, a close-yesterday the lesser of 7 and 6, and a
    // close-today the lesser of 7 and 4 - 2 = 2.
    const int nToday = position.nPosition - position.nYdPosition;
    int nFree = position.nPosition - position.nFrozenClosing;
    if (chOffset == SIM_OFFSET_CLOSE_TODAY) {
        nFree = std::min(nFree, nToday - position.nFrozenToday);
    } else if (chOffset == SIM_OFFSET_CLOSE_YESTERDAY) {
        nFree = std::min(nFree, position.nYdPosition - position.nFrozenYesterday);
    }
    // More may be frozen of a lot than it still holds, and the caller should then see 0, not a
    // negative number.
    return std::max(nFree, 0);
}

// A close order with this offset freezes nVolume lots of the position, or
// frees them when nVolume is negative.
void FreezeToClose(TSimPosition &position, char chOffset, int nVolume) {
    // Every close counts in the total, while a plain close counts in neither of the two lots
    // because it is not bound to one.
    position.nFrozenClosing += nVolume;
    if (chOffset == SIM_OFFSET_CLOSE_TODAY) {
        position.nFrozenToday += nVolume;
    } else if (chOffset == SIM_OFFSET_CLOSE_YESTERDAY) {
        position.nFrozenYesterday += nVolume;
    }
}

// A trade that opens nVolume lots worth dValue (price × lots × multiplier):
// today's lot grows by them, and the position and account hold dMargin.
void BookOpen(TSimPosition &position, TSimAccount &account, int nVolume, double dValue,
              double dMargin) {
    // Yesterday's lots and cost are left alone, so today's share is always the total less
    // yesterday's. 2 lots at 100 with multiplier 10 and ratio 0.1 add 2,000 to the cost and 200 to
    // both margins.
    position.nPosition += nVolume;
    position.dCost += dValue;
    position.dMargin += dMargin;
    account.dMargin += dMargin;
}

// A trade that closes nVolume lots worth dValue with this offset: the lots it
// takes leave the position with their cost and margin, the account gets the
// margin back and books the profit against that cost.
void BookClose(TSimPosition &position, TSimAccount &account, char chOffset, int nVolume,
               double dValue) {
    const int nToday = position.nPosition - position.nYdPosition;
    // Take a plain close of 8 from 10 lots, 6 of them yesterday's. With nothing frozen, 6 come
    // from yesterday and 2 from today. If close-yesterday orders hold 4, the first step gives only
    // 2, but today has just 4 lots, so the lower bound 8 - 4 raises it to 4 and today gives the
    // other 4.
    int nFromYesterday = 0;
    if (chOffset == SIM_OFFSET_CLOSE_YESTERDAY) {
        nFromYesterday = nVolume;
    } else if (chOffset != SIM_OFFSET_CLOSE_TODAY) {
        // Yesterday's first, less what close-yesterday orders hold of it.
        nFromYesterday =
            std::min(nVolume, std::max(position.nYdPosition - position.nFrozenYesterday, 0));
    }
    // Never more of a lot than it holds: the rest comes from the other one.
    nFromYesterday = std::max(nVolume - nToday, std::min(nFromYesterday, position.nYdPosition));
    const int nFromToday = nVolume - nFromYesterday;
    // Both costs are worked out from the lots as they were before the trade, so this must come
    // before the position is reduced below.
    const double dYesterdaysCost = CostOf(position.dYdCost, position.nYdPosition, nFromYesterday);
    const double dTodaysCost = CostOf(position.dCost - position.dYdCost, nToday, nFromToday);
    const double dClosedCost = dYesterdaysCost + dTodaysCost;
    // The margin was taken in proportion to the cost of each lot opened.
    double dReleased = position.dMargin;
    // With margin 300 on a cost of 3,000, closing lots that cost 1,000 releases 100. Without a
    // positive cost to divide by, the lots serve as the measure. A full close releases all of it,
    // so no rounding rest stays in the account's margin.
    if (nVolume < position.nPosition) {
        dReleased = position.dCost > 0 ? position.dMargin * dClosedCost / position.dCost
                                       : position.dMargin * nVolume / position.nPosition;
    }
    position.nYdPosition -= nFromYesterday;
    position.dYdCost = position.nYdPosition == 0 ? 0 : position.dYdCost - dYesterdaysCost;
    position.nPosition -= nVolume;
    position.dCost = position.nPosition == 0 ? 0 : position.dCost - dClosedCost;
    position.dMargin = position.nPosition == 0 ? 0 : position.dMargin - dReleased;
    account.dMargin -= dReleased;
    // A long gains when the closing value is above the cost, a short when it is below: closing at
    // 2,100 what cost 2,000 books +100 for a long and -100 for a short.
    account.dCloseProfit += (dValue - dClosedCost) * (position.chDirection == SIM_LONG ? 1 : -1);
}

// Whether the account has dAmount available (within rounding).
bool Covers(const TSimAccount &account, double dAmount) {
    // The small allowance keeps an order that needs exactly what is left from failing because sums
    // of doubles come out a hair too low.
    return account.Available() + 1e-6 >= dAmount;
}

std::string AccountKey(const std::string &sBroker, const std::string &sInvestor) {
    return sBroker + "/" + sInvestor;
}

// Direction and hedge flag are part of the key, so long and short lots of one instrument are
// separate positions that do not net out, and so are lots with different hedge flags.
std::string PositionKey(const std::string &sBroker, const std::string &sInvestor,
                        const std::string &sInstrument, char chDirection, char chHedge) {
    return sBroker + "/" + sInvestor + "/" + sInstrument + "/" + chDirection + chHedge;
}

}  // namespace

CSimLedger::CSimLedger(bool bNoteChanges) : m_bNoteChanges(bNoteChanges) {}

// A price of 4,000 with multiplier 10 and ratio 0.08 gives 3,200 per lot.
double CSimLedger::MarginPerLot(const TSimInstrument &instrument, double dPrice) {
    return dPrice * instrument.nMultiplier * instrument.dMarginRatio;
}

// If the account already exists, only its names and opening balance are replaced; its margin,
// deposits and profit stay as they are.
void CSimLedger::OpenAccount(const std::string &sBroker, const std::string &sInvestor,
                             const std::string &sAccount, double dPreBalance) {
    TSimAccount &account = m_accounts[AccountKey(sBroker, sInvestor)];
    account.sBroker = sBroker;
    account.sInvestor = sInvestor;
    account.sAccount = sAccount;
    account.dPreBalance = dPreBalance;
}

// Several starting lots of one position add up: 2 lots at 100 and 1 at 130 with multiplier 10 give
// 3 lots at a cost of 3,300. The lots count in the total as well as in yesterday's part. The
// account must have been opened before, since its margin is raised without a test for null.
void CSimLedger::AddYesterdaysLot(const TSimStartPosition &start,
                                  const TSimInstrument &instrument) {
    TSimPosition &position = PositionOf(start.sBroker, start.sInvestor, start.sInstrument,
                                        start.chDirection, start.chHedge);
    const double dCost = start.dPrice * start.nVolume * instrument.nMultiplier;
    const double dMargin = dCost * instrument.dMarginRatio;
    position.nPosition += start.nVolume;
    position.nYdPosition += start.nVolume;
    position.dCost += dCost;
    position.dYdCost += dCost;
    position.dMargin += dMargin;
    TSimAccount *pAccount = AccountToChange(start.sBroker, start.sInvestor);
    pAccount->dMargin += dMargin;
}

void CSimLedger::LoadAccount(const TSimAccount &account) {
    m_accounts[AccountKey(account.sBroker, account.sInvestor)] = account;
}

void CSimLedger::LoadPosition(const TSimPosition &position) {
    TSimPosition &loaded = PositionOf(position.sBroker, position.sInvestor, position.sInstrument,
                                      position.chDirection, position.chHedge);
    // Only the content of the slot is replaced, so the index still leads to it. The frozen lots
    // start at 0 because RestoreFrozen adds them again order by order; keeping the stored counts
    // would count them twice.
    loaded = position;
    loaded.nFrozenClosing = loaded.nFrozenToday = loaded.nFrozenYesterday = 0;
}

void CSimLedger::RestoreFrozen(TSimOrder &order) {
    // An open's frozen money came back with its stored account.
    if (order.bClose) {
        // Only the lots still open are frozen again. This must follow LoadPosition, which would
        // wipe the counts.
        FreezeToClose(PositionOf(order), order.record.OffsetFlag, order.record.VolumeRemain);
    }
}

// The margin stays, since the positions go on. Frozen money and lots are dropped, so an order
// frozen before the roll must not be released after it, or the frozen sums would go below zero.
void CSimLedger::RollDay() {
    for (auto &entry : m_accounts) {
        TSimAccount &account = entry.second;
        // Has to come before the day's figures are cleared, so that the balance is still worked
        // out from them.
        account.dPreBalance = account.Balance();
        account.dDeposit = account.dWithdraw = account.dCloseProfit = 0;
        account.dFrozenMargin = 0;
        Changed(account);
    }
    for (TSimPosition &position : m_positions) {
        // All lots become yesterday's: a position with 4 from yesterday and 3 from today starts
        // the new day with 7 and 0.
        position.nYdPosition = position.nPosition;
        position.dYdCost = position.dCost;
        position.nFrozenClosing = position.nFrozenToday = position.nFrozenYesterday = 0;
        Changed(position);
    }
}

// Changes nothing, so two orders checked one after the other without a Freeze between them are
// both measured against the same free money or lots. A missing account or position counts as
// having none.
int CSimLedger::CheckOrder(const CFTDOvixInputOrderField &input, double dFrozenPerLot) const {
    if (input.OffsetFlag == SIM_OFFSET_OPEN) {
        const TSimAccount *pAccount = FindAccount(input.BrokerID, input.InvestorID);
        return pAccount != nullptr && Covers(*pAccount, dFrozenPerLot * input.Volume)
                   ? SIM_OK
                   : SIM_ERR_FUNDS;
    }
    // A close works against the opposite side: a buy closes a short, a sell closes a long.
    const char chHeld = input.Direction == SIM_BUY ? SIM_SHORT : SIM_LONG;
    const TSimPosition *pPosition =
        FindPosition(input.BrokerID, input.InvestorID, input.InstrumentID, chHeld,
                     input.HedgeFlag != '\0' ? input.HedgeFlag : SIM_HEDGE_SPECULATION);
    return pPosition != nullptr && FreeToClose(*pPosition, input.OffsetFlag) >= input.Volume
               ? SIM_OK
               : SIM_ERR_POSITION;
}

void CSimLedger::Freeze(TSimOrder &order) {
    if (order.bClose) {
        TSimPosition &position = PositionOf(order);
        FreezeToClose(position, order.record.OffsetFlag, order.record.VolumeRemain);
        Changed(position);
    } else {
        TSimAccount &account = AccountOf(order);
        account.dFrozenMargin += order.dFrozenPerLot * order.record.VolumeRemain;
        Changed(account);
    }
}

// Used when a resting order changes its price or volume. Only the difference is tested and booked,
// and on an error nothing has changed. VolumeRemain is left alone, so the caller must set it after
// this call and not before, or the difference would be wrong.
int CSimLedger::Refreeze(TSimOrder &order, double dNewFrozenPerLot, int nNewRemaining) {
    const int nRemaining = order.record.VolumeRemain;
    if (order.bClose) {
        TSimPosition &position = PositionOf(order);
        const int nMore = nNewRemaining - nRemaining;
        if (nMore > 0 && FreeToClose(position, order.record.OffsetFlag) < nMore) {
            return SIM_ERR_POSITION;
        }
        // A smaller remainder makes nMore negative, which frees lots: going from 5 to 3 gives 2
        // back.
        FreezeToClose(position, order.record.OffsetFlag, nMore);
        Changed(position);
        return SIM_OK;
    }
    TSimAccount &account = AccountOf(order);
    // From 2 lots at 100 each to 3 at 120 takes 360 - 200 = 160 more. A negative result gives
    // money back and needs no cover.
    const double dMore = dNewFrozenPerLot * nNewRemaining - order.dFrozenPerLot * nRemaining;
    if (dMore > 0 && !Covers(account, dMore)) {
        return SIM_ERR_FUNDS;
    }
    account.dFrozenMargin += dMore;
    // Release and BookFill subtract by this figure, so it must match what was frozen.
    order.dFrozenPerLot = dNewFrozenPerLot;
    Changed(account);
    return SIM_OK;
}

// nVolume must not exceed what the order still has frozen; nothing here tests it, and the order's
// own remainder is not changed.
void CSimLedger::Release(TSimOrder &order, int nVolume) {
    if (order.bClose) {
        TSimPosition &position = PositionOf(order);
        FreezeToClose(position, order.record.OffsetFlag, -nVolume);
        Changed(position);
    } else {
        TSimAccount &account = AccountOf(order);
        account.dFrozenMargin -= order.dFrozenPerLot * nVolume;
        Changed(account);
    }
}

// The frozen money leaves at the rate it was frozen at, while the margin follows the trade price:
// with 3,200 frozen per lot, a fill at 3,950 with multiplier 10 and ratio 0.08 takes 3,160 and
// leaves 40 available again. The returned reference lies in m_positions and may dangle once
// another position is added.
const TSimPosition &CSimLedger::BookFill(TSimOrder &order, const TSimInstrument &instrument,
                                         double dPrice, int nVolume, const std::string &sTradeId) {
    TSimAccount &account = AccountOf(order);
    TSimPosition &position = PositionOf(order);
    const double dValue = dPrice * nVolume * instrument.nMultiplier;
    if (order.bClose) {
        FreezeToClose(position, order.record.OffsetFlag, -nVolume);
        BookClose(position, account, order.record.OffsetFlag, nVolume, dValue);
    } else {
        account.dFrozenMargin -= order.dFrozenPerLot * nVolume;
        BookOpen(position, account, nVolume, dValue, dValue * instrument.dMarginRatio);
    }
    position.sLastTradeId = sTradeId;
    Changed(position);
    Changed(account);
    return position;
}

// A negative amount is a withdrawal, kept as a positive sum: -300 raises dWithdraw by 300. Zero,
// an unknown account or more than is available is refused and leaves everything as it was.
bool CSimLedger::Deposit(const std::string &sBroker, const std::string &sInvestor, double dAmount) {
    TSimAccount *pAccount = AccountToChange(sBroker, sInvestor);
    if (pAccount == nullptr || dAmount == 0 || (dAmount < 0 && pAccount->Available() < -dAmount)) {
        return false;
    }
    if (dAmount > 0) {
        pAccount->dDeposit += dAmount;
    } else {
        pAccount->dWithdraw -= dAmount;
    }
    Changed(*pAccount);
    return true;
}

const TSimAccount *CSimLedger::FindAccount(const std::string &sBroker,
                                           const std::string &sInvestor) const {
    auto it = m_accounts.find(AccountKey(sBroker, sInvestor));
    return it == m_accounts.end() ? nullptr : &it->second;
}

TSimAccount *CSimLedger::AccountToChange(const std::string &sBroker, const std::string &sInvestor) {
    return const_cast<TSimAccount *>(FindAccount(sBroker, sInvestor));
}

// The pointer leads into a vector, so it must not be kept across a call that may add a position.
const TSimPosition *CSimLedger::FindPosition(const std::string &sBroker,
                                             const std::string &sInvestor,
                                             const std::string &sInstrument, char chDirection,
                                             char chHedge) const {
    auto it =
        m_positionIndex.find(PositionKey(sBroker, sInvestor, sInstrument, chDirection, chHedge));
    return it == m_positionIndex.end() ? nullptr : &m_positions[it->second];
}

// Creates the position with no lots if there is none, so it never fails. Use FindPosition when a
// mere look must not leave an empty position behind.
TSimPosition &CSimLedger::PositionOf(const std::string &sBroker, const std::string &sInvestor,
                                     const std::string &sInstrument, char chDirection,
                                     char chHedge) {
    const std::string sKey = PositionKey(sBroker, sInvestor, sInstrument, chDirection, chHedge);
    auto it = m_positionIndex.find(sKey);
    if (it != m_positionIndex.end()) {
        return m_positions[it->second];
    }
    TSimPosition position;
    position.sBroker = sBroker;
    position.sInvestor = sInvestor;
    position.sInstrument = sInstrument;
    position.chDirection = chDirection;
    position.chHedge = chHedge;
    // The index is taken before push_back, when the size is still the place the new element will
    // get. An index stays right when the vector grows and moves its elements; a pointer would not.
    m_positionIndex[sKey] = m_positions.size();
    m_positions.push_back(position);
    return m_positions.back();
}

TSimPosition &CSimLedger::PositionOf(TSimOrder &order) {
    if (order.nPosition == static_cast<size_t>(-1)) {
        const CFTDOvixOrderField &r = order.record;
        // An open goes to its own side and a close to the opposite one: buy open and sell close
        // give long, sell open and buy close give short.
        const bool bLong = (r.Direction == SIM_BUY) != order.bClose;
        TSimPosition &position = PositionOf(r.BrokerID, r.InvestorID, r.InstrumentID,
                                            bLong ? SIM_LONG : SIM_SHORT, r.HedgeFlag);
        // Remembered as an index, so later fills skip the text key. It holds only as long as
        // positions are neither removed nor reordered.
        order.nPosition = static_cast<size_t>(&position - m_positions.data());
    }
    return m_positions[order.nPosition];
}

TSimAccount &CSimLedger::AccountOf(TSimOrder &order) {
    if (order.pAccount == nullptr) {
        // Looked up once and then kept in the order. The account must exist, which CheckOrder has
        // made sure of for an open but not for a close.
        order.pAccount = AccountToChange(order.record.BrokerID, order.record.InvestorID);
    }
    return *order.pAccount;
}

// Without a store to write them, nothing is noted.
void CSimLedger::Changed(const TSimAccount &account) {
    if (m_bNoteChanges) {
        m_changedAccounts.insert(AccountKey(account.sBroker, account.sInvestor));
    }
}

void CSimLedger::Changed(const TSimPosition &position) {
    if (m_bNoteChanges) {
        // The index comes from the address, so the argument must be the element in m_positions
        // itself; a copy would give a meaningless number.
        m_changedPositions.insert(static_cast<size_t>(&position - m_positions.data()));
    }
}

// Hands over each changed account and position once, in its present state, however often it
// changed since the last call. The callbacks must not change the ledger, since a change noted
// meanwhile may be dropped by the clearing at the end.
void CSimLedger::TakeChanges(const std::function<void(const TSimAccount &)> &changedAccount,
                             const std::function<void(const TSimPosition &)> &changedPosition) {
    for (const std::string &sAccount : m_changedAccounts) {
        changedAccount(m_accounts[sAccount]);
    }
    for (size_t nPosition : m_changedPositions) {
        changedPosition(m_positions[nPosition]);
    }
    m_changedAccounts.clear();
    m_changedPositions.clear();
}
