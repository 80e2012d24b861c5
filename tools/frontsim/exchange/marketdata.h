// The market data the simulator publishes on the public topic: for one
// instrument, the day's trading, its open interest and the five best levels
// of each side of its book, as the partial records of a market data update
// (0x5070). Every update carries all of them and its time, so that a client
// has the whole picture from the first update it gets, however it resumed.
// Used by the exchange on the simulator's thread; knows no sockets and no SQL.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "matcher.h"

class CTopicBook;
struct TSimInstrument;

// The trades of an instrument: first, highest, lowest and last price of the
// day (the "no value" double before its first trade), lots and turnover of
// the day, and the lots held long, which is the open interest.
struct TInstrumentTrading {
    TInstrumentTrading() { NewDay(); }
    void AddTrade(double dPrice, int nVolume, int nMultiplier);
    // The day's figures start again; the open interest stays.
    void NewDay();

    double dOpen;
    double dHighest;
    double dLowest;
    double dLast;
    int nVolume;
    double dTurnover;  // price × lots × multiplier
    int nOpenInterest = 0;
};

// The levels of each book side that an update shows.
const int MARKET_DATA_LEVELS = 5;

class CMarketDataFeed {
public:
    // The topics are not owned.
    explicit CMarketDataFeed(CTopicBook *pTopics);
    ~CMarketDataFeed();
    CMarketDataFeed(const CMarketDataFeed &) = delete;
    CMarketDataFeed &operator=(const CMarketDataFeed &) = delete;

    // Publishes an update of the instrument, stamped with the time of day
    // HH:MM:SS and the millisecond, unless it would show what the previous
    // one showed (false, nothing published). What the simulator does not
    // keep (closing and settlement prices, deltas, the previous day's close
    // and open interest) holds the "no value" double.
    bool Publish(const TSimInstrument &instrument, const std::string &sTradingDay,
                 const TInstrumentTrading &trading, const COrderBook &book, const char *pszTime,
                 int nMillisecond);
    // The next update of every instrument is published whatever it shows
    // (a new day).
    void Forget() { m_published.clear(); }

private:
    struct TParts;
    void Describe(const TSimInstrument &instrument, const std::string &sTradingDay,
                  const TInstrumentTrading &trading, const COrderBook &book, TParts *pParts);

    CTopicBook *m_pTopics;
    // Instrument -> what its last update showed, in its wire form.
    std::unordered_map<std::string, std::vector<char>> m_published;
    std::vector<char> m_encoded;     // what the update being made shows
    std::vector<TBookLevel> m_bids;  // kept to read the book without allocating
    std::vector<TBookLevel> m_asks;
};
