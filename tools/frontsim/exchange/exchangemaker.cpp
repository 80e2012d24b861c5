// The market maker: a book kept around each instrument's reference price,
// which moves as a seeded random walk, so that a single client gets fills.
#include <cmath>
#include <cstring>

#include "exchange.h"
#include "simtext.h"

namespace {
// Quotes both sides of each trading instrument around a reference price counted in whole ticks.
// Each run of MakeMarket withdraws the orders of the run before, moves the reference by a random
// step and enters new orders through the same Accept and Match as a client's, so they can fill
// resting client orders as well as wait for new ones. EnableMarketMaker sets the sizes, seed and
// starting references this needs. The broker id alone marks an order as the maker's, and such
// orders get no returns on the private topics.
const char MAKER_BROKER[] = "-";  // no configured broker can be its peer
const char MAKER_USER[] = "market-maker";
}  // namespace

bool CExchange::IsMakers(const CFTDOvixOrderField &order) {
    return std::strcmp(order.BrokerID, MAKER_BROKER) == 0;
}

void CExchange::EnableMarketMaker(unsigned int nSeed, int nVolume, int nLevels) {
    m_bMarketMaker = true;
    m_random.seed(nSeed);
    m_nMakerVolume = nVolume;
    m_nMakerLevels = nLevels;
    TSimAccount &account = m_accounts[std::string(MAKER_BROKER) + "/" + MAKER_USER];
    account.sBroker = MAKER_BROKER;
    account.sInvestor = account.sAccount = MAKER_USER;
    account.dPreBalance = 1e18;
    // Maker orders restored from the store are not in m_makerOrders, so they are looked for among
    // all orders by their broker.
    for (TSimOrder &order : m_orders) {
        if (order.nBookId != 0 && IsMakers(order.record)) {
            CancelOrder(order, *m_books[order.record.InstrumentID], MAKER_USER);
        }
    }
    // Enabling again puts the walk back at the configured prices.
    for (const auto &entry : m_books) {
        m_referenceTicks[entry.first] =
            Ticks(entry.second->config, entry.second->config.dReferencePrice);
    }
    PublishMarketData();
}

void CExchange::DisableMarketMaker() {
    m_bMarketMaker = false;
    for (auto &entry : m_makerOrders) {
        for (size_t nOrder : entry.second) {
            // An index stays in the list after its order has been filled, so only orders still in
            // the book are cancelled.
            if (m_orders[nOrder].nBookId != 0) {
                CancelOrder(m_orders[nOrder], *m_books[entry.first], MAKER_USER);
            }
        }
        entry.second.clear();
    }
    PublishMarketData();
}

double CExchange::GetReferencePrice(const std::string &sInstrument) const {
    const TSimInstrument *pInstrument = FindInstrument(sInstrument);
    auto it = m_referenceTicks.find(sInstrument);
    if (pInstrument == nullptr) {
        return 0;
    }
    // With a tick of 0.5, a reference of 201 ticks gives 100.5. The last ticks stay in the map
    // after the maker is disabled, hence the test of the flag.
    return m_bMarketMaker && it != m_referenceTicks.end()
               ? static_cast<double>(it->second) * pInstrument->dTick
               : pInstrument->dReferencePrice;
}

void CExchange::MakeMarket() {
    if (!m_bMarketMaker) {
        return;
    }
    const TSimLogin maker = {MAKER_BROKER, MAKER_USER};
    for (auto &entry : m_books) {
        TInstrumentBook &book = *entry.second;
        const TSimInstrument &instrument = book.config;
        std::vector<size_t> &orders = m_makerOrders[entry.first];
        for (size_t nOrder : orders) {
            if (m_orders[nOrder].nBookId != 0) {
                CancelOrder(m_orders[nOrder], book, MAKER_USER);
            }
        }
        orders.clear();
        if (!instrument.bTrading) {
            continue;
        }
        // The walk stays far enough inside the limits for every level.
        const int64_t nLow =
            static_cast<int64_t>(std::ceil(instrument.dLowerLimit / instrument.dTick)) +
            m_nMakerLevels;
        // With limits 90 and 110, a tick of 0.5 and 3 levels, the reference stays within 183 and
        // 217 ticks, so the lowest buy is at 180 ticks, exactly 90.
        const int64_t nHigh =
            static_cast<int64_t>(std::floor(instrument.dUpperLimit / instrument.dTick)) -
            m_nMakerLevels;
        int64_t &nReference = m_referenceTicks[entry.first];
        // The remainder 0, 1 or 2 becomes a step of -1, 0 or 1 tick. All instruments draw from one
        // generator and a halted one draws nothing, so a halt changes the steps the others get.
        nReference += static_cast<int64_t>(m_random() % 3) - 1;
        nReference = nReference < nLow ? nLow : nReference > nHigh ? nHigh : nReference;
        // Limits too close together for the levels make nLow exceed nHigh, and then no order is
        // entered.
        for (int nLevel = 1; nLevel <= m_nMakerLevels && nLow <= nHigh; nLevel++) {
            for (const char chDirection : {SIM_BUY, SIM_SELL}) {
                CFTDOvixInputOrderField input;
                std::memset(&input, 0, sizeof(input));
                CopyText(input.BrokerID, MAKER_BROKER);
                CopyText(input.InvestorID, MAKER_USER);
                CopyText(input.InstrumentID, instrument.sId);
                input.OrderPriceType = SIM_PRICE_LIMIT;
                input.Direction = chDirection;
                input.OffsetFlag = SIM_OFFSET_OPEN;
                input.HedgeFlag = '1';
                const int64_t nTicks =
                    chDirection == SIM_BUY ? nReference - nLevel : nReference + nLevel;
                input.LimitPrice = static_cast<double>(nTicks) * instrument.dTick;
                input.Volume = m_nMakerVolume;
                input.TimeCondition = SIM_TIME_GFD;
                input.VolumeCondition = SIM_VOLUME_ANY;
                // Validate is passed over: these orders carry no local id, and nothing is frozen
                // for them.
                TSimOrder &order = Accept(maker, input, book, 0);
                orders.push_back(order.nIndex);
                Match(order, book, MatchTermsOf(order, instrument));
            }
        }
    }
    PublishMarketData();
}
