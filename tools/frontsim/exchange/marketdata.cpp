/*
 * Turns the state of one instrument into a market data update and publishes it only when it
 * differs from the previous one. AddTrade and NewDay keep the day's figures. Publish has Describe
 * fill eight partial records from those figures, the instrument's reference price and limits, and
 * the book's depth. It then encodes the records into one byte string and compares that with the
 * string kept for the instrument. Only a difference replaces the kept string and sends the
 * records, with the time added last.
 */
#include "marketdata.h"

#include <cfloat>
#include <cstring>

#include "ftdcprotocol/ftdfields.h"
#include "ftdcprotocol/ftdpackagedefines.h"
#include "simconfig.h"
#include "simtext.h"
#include "topicbook.h"

namespace {

// Marks a price that does not exist, in the day's figures as well as in the depth.
const double NO_VALUE = DBL_MAX;

// The price of a level as a record shows it; "no value" for a missing level.
double PriceOf(const std::vector<TBookLevel> &levels, size_t nLevel, double dTick) {
    return nLevel < levels.size() ? static_cast<double>(levels[nLevel].nPrice) * dTick : NO_VALUE;
}

// A missing level has volume 0, not the "no value" double, so the two fields of an empty level
// read DBL_MAX and 0.
int VolumeOf(const std::vector<TBookLevel> &levels, size_t nLevel) {
    return nLevel < levels.size() ? levels[nLevel].nVolume : 0;
}

}  // namespace

// The first trade is recognised by nVolume still being 0, so the volume may only be added after
// that test. Two lots at 100 and then one at 98, multiplier 10, give open and highest 100, lowest
// and last 98, volume 3 and turnover 2000 + 980 = 2980.
void TInstrumentTrading::AddTrade(double dPrice, int nTradeVolume, int nMultiplier) {
    if (nVolume == 0) {
        // Until here the prices hold DBL_MAX, and no trade could ever rise above that as the
        // highest.
        dOpen = dHighest = dLowest = dPrice;
    }
    dHighest = dPrice > dHighest ? dPrice : dHighest;
    dLowest = dPrice < dLowest ? dPrice : dLowest;
    dLast = dPrice;
    nVolume += nTradeVolume;
    // The price comes first so that the whole product is computed in double and the two ints are
    // never multiplied with each other.
    dTurnover += dPrice * nTradeVolume * nMultiplier;
}

void TInstrumentTrading::NewDay() {
    dOpen = dHighest = dLowest = dLast = NO_VALUE;
    nVolume = 0;
    dTurnover = 0;
}

// The partial records of an update, in the order they are sent.
struct CMarketDataFeed::TParts {
    CFTDOvixMarketDataBaseField base;
    CFTDOvixMarketDataStaticField statics;
    CFTDOvixMarketDataLastMatchField lastMatch;
    CFTDOvixMarketDataBestPriceField bestPrice;
    CFTDOvixMarketDataBid23Field bid23;
    CFTDOvixMarketDataAsk23Field ask23;
    CFTDOvixMarketDataBid45Field bid45;
    CFTDOvixMarketDataAsk45Field ask45;

    // Points into the TParts that listed it, so it is usable only as long as that object lives.
    struct TPart {
        const CFieldDescriptor *pType;
        void *pRecord;
    };
    static const int COUNT = 8;
    // This order is both the order of the compared bytes and the order of the fields in the
    // package.
    void List(TPart (&parts)[COUNT]) {
        parts[0] = {DescriptorOf<CFTDOvixMarketDataBaseField>(), &base};
        parts[1] = {DescriptorOf<CFTDOvixMarketDataStaticField>(), &statics};
        parts[2] = {DescriptorOf<CFTDOvixMarketDataLastMatchField>(), &lastMatch};
        parts[3] = {DescriptorOf<CFTDOvixMarketDataBestPriceField>(), &bestPrice};
        parts[4] = {DescriptorOf<CFTDOvixMarketDataBid23Field>(), &bid23};
        parts[5] = {DescriptorOf<CFTDOvixMarketDataAsk23Field>(), &ask23};
        parts[6] = {DescriptorOf<CFTDOvixMarketDataBid45Field>(), &bid45};
        parts[7] = {DescriptorOf<CFTDOvixMarketDataAsk45Field>(), &ask45};
    }
};

CMarketDataFeed::CMarketDataFeed(CTopicBook *pTopics) : m_pTopics(pTopics) {}

CMarketDataFeed::~CMarketDataFeed() = default;

void CMarketDataFeed::Describe(const TSimInstrument &instrument, const std::string &sTradingDay,
                               const TInstrumentTrading &trading, const COrderBook &book,
                               TParts *pParts) {
    TParts::TPart parts[TParts::COUNT];
    pParts->List(parts);
    // Clearing comes before any value is set; a field that is not assigned below keeps what
    // ClearStruct gave it.
    for (const TParts::TPart &part : parts) {
        part.pType->ClearStruct(part.pRecord);
    }
    CopyText(pParts->base.TradingDay, sTradingDay);
    pParts->base.PreSettlementPrice = instrument.dReferencePrice;

    CFTDOvixMarketDataStaticField &statics = pParts->statics;
    statics.OpenPrice = trading.dOpen;
    statics.HighestPrice = trading.dHighest;
    statics.LowestPrice = trading.dLowest;
    statics.UpperLimitPrice = instrument.dUpperLimit;
    statics.LowerLimitPrice = instrument.dLowerLimit;

    CFTDOvixMarketDataLastMatchField &lastMatch = pParts->lastMatch;
    lastMatch.LastPrice = trading.dLast;
    lastMatch.Volume = trading.nVolume;
    lastMatch.Turnover = trading.dTurnover;
    lastMatch.OpenInterest = trading.nOpenInterest;

    // GetDepth replaces what the vectors held, and index 0 is the best level. A side with fewer
    // than five levels gives a shorter vector, which PriceOf and VolumeOf fill up.
    book.GetDepth(EMatchSide::BUY, MARKET_DATA_LEVELS, &m_bids);
    book.GetDepth(EMatchSide::SELL, MARKET_DATA_LEVELS, &m_asks);
    const double dTick = instrument.dTick;
    CFTDOvixMarketDataBestPriceField &best = pParts->bestPrice;
    best.BidPrice1 = PriceOf(m_bids, 0, dTick);
    best.BidVolume1 = VolumeOf(m_bids, 0);
    best.AskPrice1 = PriceOf(m_asks, 0, dTick);
    best.AskVolume1 = VolumeOf(m_asks, 0);
    // Filled by position: price, volume, price, volume. Indexes count from 0, so levels 2 and 3
    // are 1 and 2.
    pParts->bid23 = {PriceOf(m_bids, 1, dTick), VolumeOf(m_bids, 1), PriceOf(m_bids, 2, dTick),
                     VolumeOf(m_bids, 2)};
    pParts->ask23 = {PriceOf(m_asks, 1, dTick), VolumeOf(m_asks, 1), PriceOf(m_asks, 2, dTick),
                     VolumeOf(m_asks, 2)};
    pParts->bid45 = {PriceOf(m_bids, 3, dTick), VolumeOf(m_bids, 3), PriceOf(m_bids, 4, dTick),
                     VolumeOf(m_bids, 4)};
    pParts->ask45 = {PriceOf(m_asks, 3, dTick), VolumeOf(m_asks, 3), PriceOf(m_asks, 4, dTick),
                     VolumeOf(m_asks, 4)};
}

bool CMarketDataFeed::Publish(const TSimInstrument &instrument, const std::string &sTradingDay,
                              const TInstrumentTrading &trading, const COrderBook &book,
                              const char *pszTime, int nMillisecond) {
    TParts now;
    Describe(instrument, sTradingDay, trading, book, &now);
    TParts::TPart parts[TParts::COUNT];
    now.List(parts);
    // The parts are compared in their wire form, which has no padding.
    m_encoded.clear();
    for (const TParts::TPart &part : parts) {
        const size_t nOffset = m_encoded.size();
        // Growing the buffer may move it, so the write address is taken from data() only after the
        // resize.
        m_encoded.resize(nOffset + static_cast<size_t>(part.pType->GetStreamSize()));
        part.pType->StructToStream(part.pRecord, m_encoded.data() + nOffset);
    }
    // An instrument without an earlier update gets an empty entry here, which differs from the
    // encoded records, so its first update goes out.
    std::vector<char> &published = m_published[instrument.sId];
    if (published == m_encoded) {
        return false;
    }
    // From here m_encoded holds the previous update's bytes, kept as a buffer for the next call;
    // the package is therefore built from the records.
    published.swap(m_encoded);
    CFtdcPackage &package = m_pTopics->Prepare(SERIES_PUBLIC, TID_RtnMarketDataUpdate);
    for (const TParts::TPart &part : parts) {
        package.AddField(part.pType, part.pRecord);
    }
    // The time stays out of the comparison: a later time alone does not cause an update.
    CFTDOvixMarketDataUpdateTimeField updateTime;
    std::memset(&updateTime, 0, sizeof(updateTime));
    CopyText(updateTime.InstrumentID, instrument.sId);
    CopyText(updateTime.UpdateTime, pszTime);
    updateTime.UpdateMillisec = nMillisecond;
    package.AddField(DescriptorOf<CFTDOvixMarketDataUpdateTimeField>(), &updateTime);
    m_pTopics->PublishPrepared("");
    return true;
}
