// What the dashboard shows, copied out of the simulator in one go on the
// server's thread (CDashboardCapture::Take, inside CFrontServer::Execute), so
// that the views are made from the copy on another thread while the exchange
// goes on. The capture keeps an index of every investor's orders and trades,
// brought up to date from the new ones at each take, so that a take costs
// what changed and what is shown, not the day's history.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "OvixFtdcUserApiStruct.h"
#include "frontserver.h"
#include "latencywindow.h"
#include "marketdata.h"
#include "matcher.h"
#include "simconfig.h"

// How much of each list a snapshot carries, newest first.
const int DASHBOARD_LEVELS = 10;
const size_t DASHBOARD_TAPE = 50;
const size_t DASHBOARD_USER_ROWS = 100;

struct TDashboardInstrument {
    TSimInstrument config;  // bTrading: as it is now
    double dReference = 0;
    TInstrumentTrading trading;
    std::vector<TBookLevel> bids;
    std::vector<TBookLevel> asks;
};

struct TDashboardTopic {
    uint16_t wSeries;
    std::string sKey;  // "broker/user" for a user's topics, else empty
    int nCount;
};

// One user's part: the orders and trades of the investors it trades for,
// and its accounts and positions as its queries answer them.
struct TDashboardUser {
    std::vector<CFTDOvixOrderField> orders;  // newest first
    std::vector<CFTDOvixTradeField> trades;  // newest first
    std::vector<CFTDOvixRspInvestorAccountField> accounts;
    std::vector<CFTDOvixRspInvestorPositionField> positions;
    // The lots its orders have resting: instrument -> (direction, price in
    // ticks, as the book's levels have it) -> lots.
    std::map<std::string, std::map<std::pair<char, int64_t>, int>> resting;
};

struct TDashboardSnapshot {
    std::string sTradingDay;
    long long nTime = 0;  // seconds since 1970
    size_t nOrders = 0;
    size_t nTrades = 0;
    double dOrdersPerSecond = 0;  // over the last second or so
    bool bMarketData = false;
    std::vector<std::string> users;  // every configured user, "broker/user"
    std::vector<TDashboardInstrument> instruments;
    std::vector<CFTDOvixTradeField> tape;  // newest first
    std::vector<TFrontSessionInfo> sessions;
    std::vector<TDashboardTopic> topics;
    TLatencySecond latency{};                        // the last minute
    std::vector<TLatencySecond> seconds;             // each second of it
    std::map<std::string, TDashboardUser> selected;  // by "broker/user"
};

class CDashboardCapture {
public:
    // On the server's thread: each answer's time, for the figures.
    void RecordAnswer(unsigned int nMicroseconds);
    // On the server's thread: the whole picture, with the part of each user
    // of selectedUsers ("broker/user"; unknown ones are left out).
    void Take(CFrontServer &server, const std::set<std::string> &selectedUsers,
              TDashboardSnapshot *pSnapshot);

private:
    void CatchUp(const CExchange &exchange);
    void TakeUser(CExchange &exchange, const TSimUser &user, TDashboardUser *pUser) const;
    void MeasureRate(size_t nOrders, TDashboardSnapshot *pSnapshot);

    CLatencyWindow m_latency;
    std::string m_sTradingDay;
    size_t m_nOrdersSeen = 0;
    size_t m_nTradesSeen = 0;
    // "broker/investor" -> positions among the day's orders and trades.
    std::unordered_map<std::string, std::vector<size_t>> m_ordersOf;
    std::unordered_map<std::string, std::vector<size_t>> m_tradesOf;
    // Where the order rate was last measured from: a steady clock in
    // milliseconds and the day's orders then.
    long long m_nRateSince = -1;
    size_t m_nRateOrders = 0;
    double m_dRate = 0;
};
