// Market data of the exchange: the trading of each instrument, and the
// updates published on the public topic when its book top or trading changes.
#include "exchange.h"

void CExchange::SetMarketData(bool bOn) {
    if (bOn == IsMarketDataOn()) {
        return;
    }
    if (!bOn) {
        m_pMarketData.reset();
        return;
    }
    m_pMarketData.reset(new CMarketDataFeed(m_pTopics));
    // Before the day has started, its start publishes the first updates.
    if (!m_sTradingDay.empty()) {
        for (const auto &entry : m_books) {
            MarketDataChanged(*entry.second);
        }
        PublishMarketData();
    }
}

void CExchange::PublishMarketData() {
    if (m_marketDataDue.empty()) {
        return;
    }
    int nMillisecond = 0;
    const std::string &sTime = Now(&nMillisecond);
    for (TInstrumentBook *pBook : m_marketDataDue) {
        pBook->bMarketDataDue = false;
        m_pMarketData->Publish(pBook->config, m_sTradingDay, pBook->trading, pBook->book,
                               sTime.c_str(), nMillisecond);
    }
    m_marketDataDue.clear();
}

void CExchange::CountTrading() {
    for (auto &entry : m_books) {
        entry.second->trading = TInstrumentTrading();
    }
    // Each trade is kept once for its buyer and once for its seller.
    for (const CFTDOvixTradeField &trade : m_trades) {
        auto it = m_books.find(trade.InstrumentID);
        if (trade.Direction == SIM_BUY && it != m_books.end()) {
            it->second->trading.AddTrade(trade.TradePrice, trade.TradeVolume,
                                         it->second->config.nMultiplier);
        }
    }
    for (const TSimPosition &position : m_ledger.GetPositions()) {
        auto it = m_books.find(position.sInstrument);
        if (position.chDirection == SIM_LONG && it != m_books.end()) {
            it->second->trading.nOpenInterest += position.nPosition;
        }
    }
}
