// The trading day of the exchange: starting it from the store or the
// configuration, moving to a new day, and the administrator's changes
// (instrument status, deposits and withdrawals).
#include <algorithm>
#include <cstring>

#include "exchange.h"
#include "ftdcprotocol/ftdfields.h"
#include "ftdcprotocol/ftdpackagedefines.h"
#include "siminstrument.h"
#include "simstore.h"
#include "simtext.h"
#include "topicbook.h"
#include "utility/dateutil.h"

namespace {
// Brings the exchange to a trading day and carries out the administrator's changes. Start tries
// three sources in turn: the same day in the store, the accounts and positions of the store's
// latest day, then the configuration. The last two go through NewTradingDay, which empties the
// orders, trades and counters and rolls the ledger. A day found in the store is rebuilt step by
// step instead, because its counters and trading figures are worked out from what was loaded
// before them. The store may be absent, and then the day lives in memory only.
const char *const COUNTERS[] = {"order", "trade", "quote", "forquote", "combination", "deposit"};

// What the store holds of an instrument the configuration does not list.
std::string Unlisted(const std::string &sInstrument, const std::string &sDay,
                     const std::string &sWhat) {
    // The text continues Start's message after the word "holds".
    return "instrument " + sInstrument +
           ", which the configuration does not list: on trading day " + sDay + ", " + sWhat;
}
}  // namespace

bool CExchange::Start(const std::string &sTradingDay, std::string *pError) {
    // This check comes first, while nothing has been changed yet.
    if (!MayStartAt(sTradingDay, pError)) {
        return false;
    }
    m_sTradingDay = sTradingDay;
    // The topics move to the day before anything is loaded, because LoadDay appends the stored
    // records to them.
    m_pTopics->NewDay(static_cast<uint16_t>(DayNumber(sTradingDay.c_str())));
    bool bLoaded = false;
    bool bCarriedOver = false;
    std::string sUnlisted;
    if (m_pStore != nullptr) {
        m_pStore->SetDay(sTradingDay);
        bLoaded = LoadDay(sTradingDay, &sUnlisted);
        // The latest day is tried only if this one is not in the store, and LoadPreviousDay leaves
        // its orders behind.
        bCarriedOver = !bLoaded && LoadPreviousDay(sTradingDay, &sUnlisted);
    }
    if (!sUnlisted.empty()) {
        // Leaving it out would lose the investor's money or lots.
        *pError = "the state file " + m_pStore->GetName() + " holds " + sUnlisted +
                  "; list the instrument again, or start from another state file";
        return false;
    }
    // A day that was loaded is already under way: running NewTradingDay on it would end its
    // resting orders and roll the ledger a second time.
    if (!bLoaded) {
        if (!bCarriedOver) {
            StartFromConfiguration();
        }
        NewTradingDay(sTradingDay);
    }
    return true;
}

// Days are compared as text, which gives their order only while they are all written alike, year
// first. Going back to an earlier day is allowed if the store holds it; LoadAccounts is called
// here with a callback that does nothing, just to learn whether it does.
bool CExchange::MayStartAt(const std::string &sTradingDay, std::string *pError) {
    std::string sLatestDay;
    if (m_pStore != nullptr && m_pStore->GetSetting("trading_day", &sLatestDay) &&
        sTradingDay < sLatestDay &&
        !m_pStore->LoadAccounts(sTradingDay, [](const TSimAccount &) {})) {
        // A new day before the latest would start numbering again where a
        // later day carried on from it.
        *pError = "trading day " + sTradingDay + " is before the state file's day " + sLatestDay +
                  " and not one it holds";
        return false;
    }
    return true;
}

// Returns false if the store has no accounts for the day. The order of the steps matters:
// LoadCounters needs the last order number, and CountTrading needs the trades and positions, so
// both come last.
bool CExchange::LoadDay(const std::string &sDay, std::string *pUnlisted) {
    if (!m_pStore->LoadAccounts(
            sDay, [&](const TSimAccount &account) { m_ledger.LoadAccount(account); })) {
        return false;
    }
    LoadPositions(sDay, pUnlisted);
    m_pStore->LoadOrders(sDay, [&](const TSimOrder &order) { RestoreOrder(order, pUnlisted); });
    m_pStore->LoadTrades(sDay, [&](const CFTDOvixTradeField &trade) { m_trades.push_back(trade); });
    m_pStore->LoadTopics(
        sDay, [&](uint16_t wSeries, const std::string &sKey, const void *pData, int nLength) {
            m_pTopics->AppendEncoded(wSeries, sKey, pData, nLength);
        });
    LoadCounters(sDay);
    CountTrading();
    return true;
}

// Serves both the day itself and a day carried over. Only the first unlisted holding is noted and
// loading goes on; Start turns the note into a failure.
void CExchange::LoadPositions(const std::string &sDay, std::string *pUnlisted) {
    m_pStore->LoadPositions(sDay, [&](const TSimPosition &position) {
        if (FindInstrument(position.sInstrument) != nullptr) {
            m_ledger.LoadPosition(position);
        } else if (position.nPosition != 0 && pUnlisted->empty()) {
            // An empty one, which holds nothing, is left out.
            *pUnlisted = Unlisted(position.sInstrument, sDay,
                                  "a position of " + std::to_string(position.nPosition) +
                                      " lots for investor " + position.sInvestor + " of broker " +
                                      position.sBroker);
        }
    });
}

void CExchange::RestoreOrder(const TSimOrder &loaded, std::string *pUnlisted) {
    // The orders come by number: a row whose number is not above the last
    // one's (a damaged file) is left out.
    if (CSimDayOrders::NumberOf(loaded.record.OrderSysID) <= m_orders.GetLastNumber()) {
        return;
    }
    auto it = m_books.find(loaded.record.InstrumentID);
    // An order with book number 0 is finished and needs no book, so it is kept even if its
    // instrument is no longer listed.
    if (loaded.nBookId != 0 && it == m_books.end()) {
        if (pUnlisted->empty()) {
            *pUnlisted = Unlisted(loaded.record.InstrumentID, loaded.record.TradingDay,
                                  std::string("the resting order ") + loaded.record.OrderSysID);
        }
        return;
    }
    TSimOrder &order = m_orders.Add(loaded);
    if (order.nBookId != 0) {
        m_ledger.RestoreFrozen(order);
        // Resting orders never cross each other, so entering them again in
        // their order rebuilds the book as it was.
        TInstrumentBook &book = *it->second;
        // Nothing reads these fills: LoadDay takes the day's trades from the store, not from
        // matching.
        std::vector<TMatchFill> fills;
        book.book.Submit(MatchTermsOf(order, book.config), &fills);
        book.restingOrders[order.nBookId] = order.nIndex;
    }
}

void CExchange::LoadCounters(const std::string &sDay) {
    for (const char *pszCounter : COUNTERS) {
        std::string sValue;
        // Only 1 to 18 digits are accepted, which fit a uint64_t, so std::stoull cannot throw.
        // Empty text needs its own test, since find_first_not_of finds nothing in it either. A
        // missing or malformed value leaves the counter as it was.
        if (m_pStore->GetSetting(sDay + "/" + pszCounter, &sValue) &&
            sValue.find_first_not_of("0123456789") == std::string::npos && !sValue.empty() &&
            sValue.size() < 19) {
            m_counters[pszCounter] = std::stoull(sValue);
        }
    }
    // Above every number the day gave, whether its order loaded or not.
    uint64_t &nOrders = m_counters["order"];
    // With a saved count of 12 and a last order number of 15, the counter becomes 15, so no number
    // is given twice.
    nOrders = std::max(nOrders, m_orders.GetLastNumber());
}

// Takes only accounts and positions from the store's latest day. Its orders are not loaded, so
// none of them rests or freezes anything on the new day.
bool CExchange::LoadPreviousDay(const std::string &sTradingDay, std::string *pUnlisted) {
    std::string sPreviousDay;
    if (!m_pStore->GetSetting("trading_day", &sPreviousDay) || sPreviousDay == sTradingDay ||
        !m_pStore->LoadAccounts(
            sPreviousDay, [&](const TSimAccount &account) { m_ledger.LoadAccount(account); })) {
        return false;
    }
    LoadPositions(sPreviousDay, pUnlisted);
    return true;
}

void CExchange::StartFromConfiguration() {
    for (const TSimInvestor &investor : m_config.investors) {
        m_ledger.OpenAccount(investor.sBroker, investor.sId, investor.sAccount, investor.dFunds);
    }
    // Each start position must name an instrument that has a book, since its entry is dereferenced
    // here.
    for (const TSimStartPosition &start : m_config.positions) {
        m_ledger.AddYesterdaysLot(start, m_books[start.sInstrument]->config);
    }
}

// The new day must lie after both the current day and the store's latest, which differ when Start
// went back to an earlier day. Started on the 3rd with the store's latest at the 5th, the 4th is
// refused and the 6th is allowed. NewTradingDay does not repeat these tests.
bool CExchange::MayStartNewDay(const std::string &sTradingDay, std::string *pWhy) {
    std::string sLatestDay;
    if (sTradingDay <= m_sTradingDay) {
        *pWhy = "trading day " + sTradingDay + " is not after the current day " + m_sTradingDay;
        return false;
    }
    if (m_pStore != nullptr && m_pStore->GetSetting("trading_day", &sLatestDay) &&
        sTradingDay <= sLatestDay) {
        *pWhy = "trading day " + sTradingDay + " is not after the state file's day " + sLatestDay;
        return false;
    }
    return true;
}

void CExchange::NewTradingDay(const std::string &sTradingDay) {
    // Comes before the lists are emptied and the store moves to the new day, while the old day's
    // changes are still at hand.
    WriteChanges();
    // Good-for-day orders end with their day.
    for (TSimOrder &order : m_orders) {
        if (order.nBookId != 0) {
            int nRemaining = 0;
            m_books[order.record.InstrumentID]->book.Cancel(order.nBookId, &nRemaining);
            // Cancel gives the lots still open: of an order for 10 with 4 traded, 6 are released.
            // This has to happen before the ledger rolls.
            m_ledger.Release(order, nRemaining);
        }
    }
    // These entries are indexes into m_orders and would point at the wrong orders once it is
    // emptied and filled again. The maker's lists are emptied for the same reason.
    for (auto &entry : m_books) {
        entry.second->restingOrders.clear();
    }
    m_orders.Clear();
    m_trades.clear();
    m_quotes.clear();
    m_makerOrders.clear();
    m_counters.clear();
    // With the trades gone, each instrument's trading starts afresh, but open interest is counted
    // again from the positions that stay.
    CountTrading();
    m_sTradingDay = sTradingDay;
    m_pTopics->NewDay(static_cast<uint16_t>(DayNumber(sTradingDay.c_str())));
    if (m_pStore != nullptr) {
        m_pStore->SetDay(sTradingDay);
        // MayStartAt, LoadPreviousDay and MayStartNewDay read this setting as the store's latest
        // day.
        m_pStore->SetSetting("trading_day", sTradingDay);
    }
    m_ledger.RollDay();
    for (const auto &entry : m_books) {
        PublishStatus(*entry.second);
        MarketDataChanged(*entry.second);
    }
    if (m_pMarketData != nullptr) {
        m_pMarketData->Forget();
    }
    PublishMarketData();
}

void CExchange::Commit() {
    if (m_pStore == nullptr) {
        return;
    }
    WriteChanges();
    for (const auto &counter : m_counters) {
        // LoadCounters builds the same key from the names in COUNTERS, so a counter missing from
        // that list would be saved but not read back.
        m_pStore->SetSetting(m_sTradingDay + "/" + counter.first, std::to_string(counter.second));
    }
    m_pStore->Commit();
}

void CExchange::PublishStatus(const TInstrumentBook &book) {
    CFTDOvixInstrumentStatusField status;
    DescribeInstrument(book.config, &status);
    m_pTopics->Publish(SERIES_PUBLIC, "", TID_RtnInstrumentStatus,
                       DescriptorOf<CFTDOvixInstrumentStatusField>(), &status);
}

// Halting leaves resting orders in the book. Validate refuses new ones, and the market maker
// withdraws its own the next time it runs.
bool CExchange::SetInstrumentTrading(const std::string &sInstrument, bool bTrading) {
    auto it = m_books.find(sInstrument);
    if (it == m_books.end()) {
        return false;
    }
    it->second->config.bTrading = bTrading;
    PublishStatus(*it->second);
    return true;
}

bool CExchange::Deposit(const std::string &sBroker, const std::string &sInvestor, double dAmount) {
    if (!m_ledger.Deposit(sBroker, sInvestor, dAmount)) {
        return false;
    }
    // The ledger has just accepted the deposit for this account, so the lookup is relied on to
    // find it.
    const TSimAccount *pAccount = m_ledger.FindAccount(sBroker, sInvestor);
    CFTDOvixInvestorAccountDepositResField result;
    std::memset(&result, 0, sizeof(result));
    CopyText(result.BrokerID, sBroker);
    CopyText(result.InvestorID, sInvestor);
    CopyText(result.AccountID, pAccount->sAccount);
    CopyText(result.AccountSeqNo, NextId("deposit"));
    // The amount is published without its sign, which goes into the direction: -500 becomes 500
    // with direction '2'.
    result.Amount = dAmount > 0 ? dAmount : -dAmount;
    result.AmountDirection = dAmount > 0 ? '1' : '2';
    result.Available = pAccount->Available();
    result.Balance = pAccount->Balance();
    PublishToInvestorUsers(sBroker, sInvestor, TID_RtnInvestorAccountDeposit,
                           DescriptorOf<CFTDOvixInvestorAccountDepositResField>(), &result);
    return true;
}
