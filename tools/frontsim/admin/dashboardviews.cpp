/*
 * Turns one dashboard snapshot into a map of named JSON views, keeping no state of its own between
 * calls. MakeDashboardViews looks up the selected user once and hands the result both to the book
 * ladders, which mark that user's figures, and to the user's own view. Below it, one function a
 * view walks a list of the snapshot and adds a JSON object a row, with small helpers turning
 * fixed-size record members into JSON values. Writing the JSON out as text is a separate step,
 * DumpJson, because that is where bytes that are not UTF-8 have to be dealt with.
 */
#include "dashboardviews.h"

#include <cfloat>
#include <cstring>

#include "dashboardsnapshot.h"
#include "topicbook.h"

namespace {

using nlohmann::json;

// A record's text member, which ends at its zero or at the array's end.
template <size_t N>
std::string Text(const char (&szText)[N]) {
    // strnlen stops at N, so a member filled to its last byte without a zero is still read within
    // its array.
    return std::string(szText, strnlen(szText, N));
}

// A zero code becomes an empty text; a one-character string holding the zero would be written out
// as an escaped NUL.
std::string Code(char chCode) {
    return chCode == '\0' ? std::string() : std::string(1, chCode);
}

// The "no value" double of the records is shown as null.
json Price(double dPrice) {
    // The test is >= rather than ==, so infinity becomes null as well.
    return dPrice >= DBL_MAX ? json(nullptr) : json(dPrice);
}

// Series numbers without a case here share the name "other", which is why Topics sends the number
// beside the name.
const char *SeriesName(uint16_t wSeries) {
    switch (wSeries) {
        case SERIES_PRIVATE:
            return "private";
        case SERIES_PUBLIC:
            return "public";
        case SERIES_USER:
            return "user";
        case SERIES_FOR_QUOTE:
            return "quote requests";
        default:
            return "other";
    }
}

json Instruments(const TDashboardSnapshot &s) {
    // Created as an array explicitly: a default json is null, and an empty list would then reach
    // the page as null instead of [].
    json rows = json::array();
    for (const TDashboardInstrument &i : s.instruments) {
        // Until something has traded, "last" is null whatever dLast holds; after that Price still
        // filters out the "no value" double.
        const bool bTraded = i.trading.nVolume > 0;
        // The library makes an object of a braced list when each element is a pair that starts
        // with a string. An element of another shape would turn the whole row into an array.
        rows.push_back({{"id", i.config.sId},
                        {"exchange", i.config.sExchange},
                        {"status", i.config.bTrading ? "trading" : "halted"},
                        {"reference", i.dReference},
                        {"last", bTraded ? Price(i.trading.dLast) : json(nullptr)},
                        {"volume", i.trading.nVolume},
                        {"turnover", i.trading.dTurnover},
                        {"open_interest", i.trading.nOpenInterest},
                        {"tick", i.config.dTick}});
    }
    return rows;
}

// One side of a book. Level prices are whole numbers of ticks: nPrice 7001 with a tick of 0.5 is
// shown as 3500.5. pResting may be null, and then "own" is 0 on each level.
json Levels(const std::vector<TBookLevel> &levels, double dTick, char chDirection,
            const std::map<std::pair<char, int64_t>, int> *pResting) {
    json rows = json::array();
    for (const TBookLevel &level : levels) {
        int nOwn = 0;
        if (pResting != nullptr) {
            // The lookup uses the price in ticks, so it matches exactly without comparing doubles.
            // The direction in the key keeps a buy and a sell at the same price apart.
            auto it = pResting->find({chDirection, level.nPrice});
            nOwn = it == pResting->end() ? 0 : it->second;
        }
        rows.push_back({{"price", static_cast<double>(level.nPrice) * dTick},
                        {"volume", level.nVolume},
                        {"orders", level.nOrders},
                        {"own", nOwn}});
    }
    return rows;
}

json Books(const TDashboardSnapshot &s, const TDashboardUser *pUser) {
    // An object keyed by instrument id, unlike the row arrays of the other views, so a ladder is
    // found by its id.
    json books = json::object();
    for (const TDashboardInstrument &i : s.instruments) {
        const std::map<std::pair<char, int64_t>, int> *pResting = nullptr;
        if (pUser != nullptr) {
            // The selected user may have no entry for this instrument. The pointer then stays null
            // and both sides are built without own figures.
            auto it = pUser->resting.find(i.config.sId);
            pResting = it == pUser->resting.end() ? nullptr : &it->second;
        }
        books[i.config.sId] = {{"bids", Levels(i.bids, i.config.dTick, SIM_BUY, pResting)},
                               {"asks", Levels(i.asks, i.config.dTick, SIM_SELL, pResting)}};
    }
    return books;
}

json Trade(const CFTDOvixTradeField &t) {
    return {{"time", Text(t.TradeTime)},
            {"trade_id", Text(t.TradeID)},
            {"instrument", Text(t.InstrumentID)},
            {"direction", Code(t.Direction)},
            {"offset", Code(t.OffsetFlag)},
            {"price", t.TradePrice},
            {"volume", t.TradeVolume},
            {"investor", Text(t.InvestorID)},
            {"user", Text(t.UserID)},
            {"order_sys_id", Text(t.OrderSysID)},
            {"local_id", Text(t.UserOrderLocalID)}};
}

json Trades(const std::vector<CFTDOvixTradeField> &trades) {
    json rows = json::array();
    for (const CFTDOvixTradeField &t : trades) {
        rows.push_back(Trade(t));
    }
    return rows;
}

json Order(const CFTDOvixOrderField &o) {
    return {{"order_sys_id", Text(o.OrderSysID)},
            {"local_id", Text(o.UserOrderLocalID)},
            {"time", Text(o.InsertTime)},
            {"instrument", Text(o.InstrumentID)},
            {"investor", Text(o.InvestorID)},
            {"direction", Code(o.Direction)},
            {"offset", Code(o.OffsetFlag)},
            {"price", o.LimitPrice},
            {"volume", o.Volume},
            {"traded", o.VolumeTraded},
            {"remaining", o.VolumeRemain},
            {"status", Code(o.OrderStatus)},
            {"business_unit", Text(o.BusinessUnit)},
            {"custom", Text(o.UserCustom)}};
}

// The user's name is not taken from u: sUser is the key under which the caller found it.
json User(const TDashboardUser &u, const std::string &sUser) {
    json orders = json::array();
    for (const CFTDOvixOrderField &o : u.orders) {
        orders.push_back(Order(o));
    }
    json accounts = json::array();
    for (const CFTDOvixRspInvestorAccountField &a : u.accounts) {
        accounts.push_back({{"investor", Text(a.InvestorID)},
                            {"account", Text(a.AccountID)},
                            {"balance", a.DynamicRights},
                            {"available", a.Available},
                            {"margin", a.Margin},
                            {"frozen", a.FrozenMargin},
                            {"close_profit", a.CloseProfit},
                            {"deposit", a.Deposit},
                            {"withdraw", a.Withdraw}});
    }
    json positions = json::array();
    for (const CFTDOvixRspInvestorPositionField &p : u.positions) {
        // "today" is worked out here from two members: a position of 5 of which 2 are from
        // yesterday gives 3.
        positions.push_back({{"investor", Text(p.InvestorID)},
                             {"instrument", Text(p.InstrumentID)},
                             {"direction", Code(p.Direction)},
                             {"position", p.Position},
                             {"today", p.Position - p.YdPosition},
                             {"yesterday", p.YdPosition},
                             {"cost", p.PositionCost},
                             {"margin", p.UsedMargin},
                             {"frozen_closing", p.FrozenClosing}});
    }
    return {{"user", sUser},
            {"orders", orders},
            {"trades", Trades(u.trades)},
            {"accounts", accounts},
            {"positions", positions}};
}

json Sessions(const TDashboardSnapshot &s) {
    json rows = json::array();
    for (const TFrontSessionInfo &info : s.sessions) {
        rows.push_back({{"id", info.nId},
                        {"peer", info.sPeer},
                        {"user", info.sUser},
                        {"since", info.nSince},
                        {"requests", info.nRequests},
                        {"answers", info.nAnswers},
                        {"packages_sent", info.nPackagesSent},
                        {"queued_bytes", info.nQueuedBytes},
                        {"unsent_bytes", info.nUnsentBytes}});
    }
    return rows;
}

json Topics(const TDashboardSnapshot &s) {
    json rows = json::array();
    for (const TDashboardTopic &topic : s.topics) {
        rows.push_back({{"series", topic.wSeries},
                        {"name", SeriesName(topic.wSeries)},
                        {"user", topic.sKey},
                        {"count", topic.nCount}});
    }
    return rows;
}

json Figures(const TDashboardSnapshot &s) {
    json seconds = json::array();
    for (const TLatencySecond &second : s.seconds) {
        // Four plain values make an array, not an object, so the reader tells them apart by place:
        // second, count, p50, p99. Changing their order changes the meaning.
        seconds.push_back({second.nSecond, second.nCount, second.nP50, second.nP99});
    }
    return {{"trading_day", s.sTradingDay},
            {"time", s.nTime},
            {"orders", s.nOrders},
            {"trades", s.nTrades},
            {"orders_per_s", s.dOrdersPerSecond},
            {"market_data", s.bMarketData},
            {"answers_last_minute", s.latency.nCount},
            {"p50_us", s.latency.nP50},
            {"p99_us", s.latency.nP99},
            {"seconds", seconds}};
}

}  // namespace

std::map<std::string, json> MakeDashboardViews(const TDashboardSnapshot &snapshot,
                                               const std::string &sUser) {
    // An empty sUser, or one the snapshot does not hold, is no fault: "user" becomes null and the
    // ladders show no own figures, while the other views are the same for everybody.
    auto it = snapshot.selected.find(sUser);
    const TDashboardUser *pUser = it == snapshot.selected.end() ? nullptr : &it->second;
    return {{"instruments", Instruments(snapshot)},
            {"books", Books(snapshot, pUser)},
            {"tape", Trades(snapshot.tape)},
            {"sessions", Sessions(snapshot)},
            {"topics", Topics(snapshot)},
            {"figures", Figures(snapshot)},
            {"users", snapshot.users},
            {"user", pUser != nullptr ? User(*pUser, sUser) : json(nullptr)}};
}

std::string DumpJson(const nlohmann::json &value) {
    // The -1 writes everything on one line without indentation, and false leaves valid non-ASCII
    // characters unescaped. The library's default error handler would throw on bytes that are not
    // UTF-8; replace writes a substitute character instead.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
