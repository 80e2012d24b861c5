// The simulator's business state of one trading day: investors' accounts,
// positions, orders and trades. The exchange changes it, the state store
// keeps it in SQLite, the queries read it. Plain values, no behaviour.
#pragma once

#include <cstdint>
#include <string>

#include "OvixFtdcUserApiStruct.h"

// Codes of the order records as the simulator uses them.
const char SIM_BUY = '0';
const char SIM_SELL = '1';
const char SIM_LONG = '0';
const char SIM_SHORT = '1';
const char SIM_PRICE_MARKET = '1';
const char SIM_PRICE_LIMIT = '2';
const char SIM_OFFSET_OPEN = '0';
const char SIM_OFFSET_CLOSE = '1';
const char SIM_OFFSET_CLOSE_TODAY = '3';
const char SIM_OFFSET_CLOSE_YESTERDAY = '4';
const char SIM_HEDGE_SPECULATION = '1';
const char SIM_HEDGE_HEDGE = '3';
const char SIM_TIME_IOC = '1';
const char SIM_TIME_GFD = '3';
const char SIM_VOLUME_ANY = '1';
const char SIM_VOLUME_MIN = '2';
const char SIM_VOLUME_ALL = '3';
const char SIM_STATUS_ALL_TRADED = '0';
const char SIM_STATUS_PART_TRADED = '1';
const char SIM_STATUS_NO_TRADE = '3';
const char SIM_STATUS_CANCELLED = '5';
const char SIM_ACTION_DELETE = '0';
const char SIM_ACTION_MODIFY = '3';
const char SIM_INSTRUMENT_TRADING = '2';
const char SIM_INSTRUMENT_HALTED = '1';

struct TSimAccount {
    std::string sBroker;
    std::string sInvestor;
    std::string sAccount;
    double dPreBalance = 0;  // at the start of the day
    double dDeposit = 0;
    double dWithdraw = 0;
    double dCloseProfit = 0;
    double dMargin = 0;        // held by positions
    double dFrozenMargin = 0;  // held by open orders not yet traded

    double Balance() const { return dPreBalance + dDeposit - dWithdraw + dCloseProfit; }
    double Available() const { return Balance() - dMargin - dFrozenMargin; }
};

// One position: an investor's holding of an instrument in one direction and
// hedge flag, in two lots, each with its own cost: yesterday's (nYdPosition,
// dYdCost) and today's (the rest of nPosition and dCost). The ledger
// (ledger.h) alone changes them.
struct TSimPosition {
    std::string sBroker;
    std::string sInvestor;
    std::string sInstrument;
    char chDirection = SIM_LONG;
    char chHedge = '1';
    int nPosition = 0;
    int nYdPosition = 0;     // the part held from earlier days
    int nFrozenClosing = 0;  // held by close orders not yet traded
    // The parts of nFrozenClosing that close-today and close-yesterday orders
    // hold, which only their own lot fills; not stored, but counted again
    // from the resting orders when a day is loaded.
    int nFrozenToday = 0;
    int nFrozenYesterday = 0;
    double dCost = 0;  // price × volume × multiplier of what is held
    double dYdCost = 0;
    double dMargin = 0;
    std::string sLastTradeId;
};

// An order as the exchange keeps it: the record the private topic carries,
// and what it holds frozen.
struct TSimOrder {
    CFTDOvixOrderField record;
    size_t nIndex = 0;         // its place among the day's orders
    uint64_t nBookId = 0;      // the matcher's id; 0 once it no longer rests
    double dFrozenPerLot = 0;  // margin frozen for each untraded lot of an open order
    bool bClose = false;
    // Found on first use: the position it opens or closes (its place among
    // the positions) and the account it is booked to.
    size_t nPosition = static_cast<size_t>(-1);
    TSimAccount *pAccount = nullptr;
};
