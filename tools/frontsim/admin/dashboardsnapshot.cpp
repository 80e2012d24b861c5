/*
 * Copies the exchange's state into a snapshot and keeps what has to last between takes: the index
 * by investor, the order rate and the answer times. Take runs CatchUp first, then copies the part
 * common to all pages, and calls TakeUser for the selected users, which finds their records
 * through the index. The index holds positions in the exchange's lists, not copies, so it counts
 * on those lists only growing until CatchUp sees a reset. No lock guards these members, so
 * RecordAnswer and Take must run on one thread.
 */
#include "dashboardsnapshot.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>

#include "exchange.h"
#include "ftdcprotocol/ftdpackagedefines.h"
#include "topicbook.h"

namespace {

long long Now() {
    return static_cast<long long>(std::time(nullptr));
}

std::string InvestorKey(const char *pszBroker, const char *pszInvestor) {
    return std::string(pszBroker) + "/" + pszInvestor;
}

// The records of a query of the user's, asked with every member empty, as
// the user's own query would be answered.
template <class TRecord, class TQuery>
std::vector<TRecord> QueryAll(CExchange &exchange, const TSimLogin &who, unsigned int nTid) {
    TQuery query;
    std::memset(&query, 0, sizeof(query));
    TSimAnswer answer;
    exchange.Query(who, nTid, &query, &answer);
    // The answer's records are copied as raw bytes, so TRecord must be the very type that nTid is
    // answered with; nothing here checks it.
    std::vector<TRecord> records(static_cast<size_t>(answer.GetCount()));
    if (!records.empty()) {
        std::memcpy(records.data(), answer.records.data(), records.size() * sizeof(TRecord));
    }
    return records;
}

// The newest nLimit positions of the investors' lists, newest first.
std::vector<size_t> Newest(const std::unordered_map<std::string, std::vector<size_t>> &lists,
                           const std::string &sBroker, const std::vector<std::string> &investors,
                           size_t nLimit) {
    std::vector<size_t> newest;
    for (const std::string &sInvestor : investors) {
        auto it = lists.find(sBroker + "/" + sInvestor);
        if (it == lists.end()) {
            continue;
        }
        // Each list ascends, so its last nLimit entries hold all that could reach the result. With
        // a limit of 2, lists {1, 4, 7} and {2, 9} give 4, 7, 2, 9, sorted to 9, 7, 4, 2 and cut
        // to 9, 7.
        const size_t nTake = std::min(nLimit, it->second.size());
        newest.insert(newest.end(), it->second.end() - static_cast<std::ptrdiff_t>(nTake),
                      it->second.end());
    }
    std::sort(newest.begin(), newest.end(), std::greater<size_t>());
    if (newest.size() > nLimit) {
        newest.resize(nLimit);
    }
    return newest;
}

}  // namespace

void CDashboardCapture::RecordAnswer(unsigned int nMicroseconds) {
    // Stamped with the same clock as the snapshot's nTime, which Take passes to the window when it
    // reads the figures.
    m_latency.Record(nMicroseconds, Now());
}

void CDashboardCapture::CatchUp(const CExchange &exchange) {
    const auto &orders = exchange.GetOrders();
    const auto &trades = exchange.GetTrades();
    // A new day starts the lists again.
    if (exchange.GetTradingDay() != m_sTradingDay || orders.size() < m_nOrdersSeen ||
        trades.size() < m_nTradesSeen) {
        m_sTradingDay = exchange.GetTradingDay();
        m_nOrdersSeen = m_nTradesSeen = 0;
        m_ordersOf.clear();
        m_tradesOf.clear();
        // Makes MeasureRate take a new base. The old one could exceed the new count, and the
        // unsigned difference would wrap to a huge rate.
        m_nRateSince = -1;
    }
    // Only the tail is read: with 120 seen and 123 present, positions 120, 121 and 122 are added.
    // Appending in this order keeps every list ascending, which Newest relies on.
    for (; m_nOrdersSeen < orders.size(); m_nOrdersSeen++) {
        const CFTDOvixOrderField &r = orders[m_nOrdersSeen].record;
        m_ordersOf[InvestorKey(r.BrokerID, r.InvestorID)].push_back(m_nOrdersSeen);
    }
    for (; m_nTradesSeen < trades.size(); m_nTradesSeen++) {
        const CFTDOvixTradeField &r = trades[m_nTradesSeen];
        m_tradesOf[InvestorKey(r.BrokerID, r.InvestorID)].push_back(m_nTradesSeen);
    }
}

void CDashboardCapture::MeasureRate(size_t nOrders, TDashboardSnapshot *pSnapshot) {
    const long long nMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    // The first call, or the first after a reset, only sets the base; the rate shown stays as it
    // was until a second has passed.
    if (m_nRateSince < 0) {
        m_nRateSince = nMs;
        m_nRateOrders = nOrders;
    } else if (nMs - m_nRateSince >= 1000) {
        // 40 more orders after 1250 ms give 40 * 1000 / 1250 = 32 a second. Takes that come sooner
        // repeat the last figure, so it doesn't jump about over short gaps.
        m_dRate = static_cast<double>(nOrders - m_nRateOrders) * 1000.0 /
                  static_cast<double>(nMs - m_nRateSince);
        m_nRateSince = nMs;
        m_nRateOrders = nOrders;
    }
    pSnapshot->dOrdersPerSecond = m_dRate;
}

void CDashboardCapture::TakeUser(CExchange &exchange, const TSimUser &user,
                                 TDashboardUser *pUser) const {
    const auto &orders = exchange.GetOrders();
    const auto &trades = exchange.GetTrades();
    for (size_t nOrder : Newest(m_ordersOf, user.sBroker, user.investors, DASHBOARD_USER_ROWS)) {
        pUser->orders.push_back(orders[nOrder].record);
    }
    for (size_t nTrade : Newest(m_tradesOf, user.sBroker, user.investors, DASHBOARD_USER_ROWS)) {
        pUser->trades.push_back(trades[nTrade]);
    }
    for (const std::string &sInvestor : user.investors) {
        auto it = m_ordersOf.find(user.sBroker + "/" + sInvestor);
        if (it == m_ordersOf.end()) {
            continue;
        }
        // Goes through all the investor's orders of the day, not just the newest rows, because an
        // early order may still be resting. A nonzero nBookId marks those that are.
        for (size_t nOrder : it->second) {
            const TSimOrder &order = orders[nOrder];
            if (order.nBookId != 0) {
                const CFTDOvixOrderField &r = order.record;
                const double dTick = exchange.FindInstrument(r.InstrumentID)->dTick;
                // Rounded because the division can fall just short: 0.3 / 0.1 gives 2.999...,
                // which cutting off would turn into 2 instead of 3 ticks. The instrument must be
                // known and its tick not zero.
                const int64_t nTicks = std::llround(r.LimitPrice / dTick);
                // Orders at the same side and price add up: 3 and 5 lots left show as 8.
                pUser->resting[r.InstrumentID][{r.Direction, nTicks}] += r.VolumeRemain;
            }
        }
    }
    const TSimLogin who = {user.sBroker, user.sId};
    pUser->accounts = QueryAll<CFTDOvixRspInvestorAccountField, CFTDOvixQryInvestorAccountField>(
        exchange, who, TID_ReqQryInvestorAccount);
    pUser->positions = QueryAll<CFTDOvixRspInvestorPositionField, CFTDOvixQryInvestorPositionField>(
        exchange, who, TID_ReqQryInvestorPosition);
}

void CDashboardCapture::Take(CFrontServer &server, const std::set<std::string> &selectedUsers,
                             TDashboardSnapshot *pSnapshot) {
    CExchange &exchange = server.GetExchange();
    // Must come before MeasureRate, whose base it may reset, and before TakeUser, which would
    // otherwise miss the newest orders and trades.
    CatchUp(exchange);
    TDashboardSnapshot &s = *pSnapshot;
    s.sTradingDay = exchange.GetTradingDay();
    s.nTime = Now();
    s.nOrders = exchange.GetOrders().size();
    s.nTrades = exchange.GetTrades().size();
    s.bMarketData = exchange.IsMarketDataOn();
    MeasureRate(s.nOrders, pSnapshot);
    for (const TSimInstrument &configured : exchange.GetConfig().instruments) {
        TDashboardInstrument instrument;
        // The configuration gives the list and its order, the exchange the present state. The
        // results are used unchecked, so every configured instrument must have its entry, trading
        // figures and book in the exchange.
        instrument.config = *exchange.FindInstrument(configured.sId);
        instrument.dReference = exchange.GetReferencePrice(configured.sId);
        instrument.trading = *exchange.GetTrading(configured.sId);
        const COrderBook *pBook = exchange.GetBook(configured.sId);
        pBook->GetDepth(EMatchSide::BUY, DASHBOARD_LEVELS, &instrument.bids);
        pBook->GetDepth(EMatchSide::SELL, DASHBOARD_LEVELS, &instrument.asks);
        s.instruments.push_back(std::move(instrument));
    }
    const auto &trades = exchange.GetTrades();
    // Counts down with n - 1 as the index, so the unsigned n stops at 0 without wrapping: three
    // trades are copied as 2, 1, 0.
    for (size_t n = trades.size(); n > 0 && s.tape.size() < DASHBOARD_TAPE; n--) {
        s.tape.push_back(trades[n - 1]);
    }
    s.sessions = server.GetSessions();
    server.GetTopics().ForEachTopic([&s](uint16_t wSeries, const std::string &sKey, int nCount) {
        s.topics.push_back({wSeries, sKey, nCount});
    });
    // Both calls get the snapshot's own time, so the summary and the seconds end at the same
    // moment.
    s.latency = m_latency.Summary(s.nTime);
    s.seconds = m_latency.Seconds(s.nTime);
    for (const TSimUser &user : exchange.GetConfig().users) {
        const std::string sKey = user.sBroker + "/" + user.sId;
        s.users.push_back(sKey);
        // Every user is listed, but an entry in selected is made only here, so a missing key means
        // the user wasn't asked for or isn't configured.
        if (selectedUsers.count(sKey) != 0) {
            TakeUser(exchange, user, &s.selected[sKey]);
        }
    }
}
