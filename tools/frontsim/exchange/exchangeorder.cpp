// The order side of the exchange: orders validated and accepted (the ledger
// checks and freezes what they need), matched, filled (the ledger books each
// fill), cancelled and modified, and their returns on the private topics.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "exchange.h"
#include "ftdcprotocol/ftdfields.h"
#include "ftdcprotocol/ftdpackagedefines.h"
#include "simstore.h"
#include "simtext.h"
#include "topicbook.h"

// Takes an order from request to final state. InsertOrder runs Validate, which changes nothing,
// then Accept, which freezes and stores the order, then Match. ActOnOrder finds a resting order
// and either cancels it or passes it through PrepareModify and Modify. Match and Modify both leave
// their fills in the shared m_fills for Settle, which books each one on both orders and decides
// what becomes of the rest. A nonzero nBookId means that the order is in the book, and it must be
// cleared whenever the order leaves.
int CExchange::Validate(const TSimLogin &who, const CFTDOvixInputOrderField &input,
                        TInstrumentBook **ppBook, double *pFrozenPerLot) {
    if (!OwnsInvestor(who, input.InvestorID) || who.sBroker != input.BrokerID) {
        return SIM_ERR_UNKNOWN_INVESTOR;
    }
    auto it = m_books.find(input.InstrumentID);
    // An empty exchange id is accepted; one that is given must be the instrument's own.
    if (it == m_books.end() ||
        (input.ExchangeID[0] != '\0' && it->second->config.sExchange != input.ExchangeID)) {
        return SIM_ERR_UNKNOWN_INSTRUMENT;
    }
    TInstrumentBook &book = *it->second;
    const TSimInstrument &instrument = book.config;
    if (!instrument.bTrading) {
        return SIM_ERR_HALTED;
    }
    const bool bMarket = input.OrderPriceType == SIM_PRICE_MARKET;
    // std::strchr also finds the terminating null of its text, so an empty flag has to be refused
    // separately. An empty hedge flag is allowed, and Accept turns it into speculation.
    if ((input.Direction != SIM_BUY && input.Direction != SIM_SELL) ||
        (!bMarket && input.OrderPriceType != SIM_PRICE_LIMIT) ||
        std::strchr("0134", input.OffsetFlag) == nullptr || input.OffsetFlag == '\0' ||
        (input.TimeCondition != SIM_TIME_IOC && input.TimeCondition != SIM_TIME_GFD) ||
        std::strchr("123", input.VolumeCondition) == nullptr || input.VolumeCondition == '\0' ||
        (input.HedgeFlag != '\0' && input.HedgeFlag != SIM_HEDGE_SPECULATION &&
         input.HedgeFlag != SIM_HEDGE_HEDGE)) {
        return SIM_ERR_TERMS;
    }
    if (input.Volume <= 0 || (input.VolumeCondition == SIM_VOLUME_MIN &&
                              (input.MinVolume < 1 || input.MinVolume > input.Volume))) {
        return SIM_ERR_VOLUME;
    }
    if (!bMarket) {
        const double dTicks = input.LimitPrice / instrument.dTick;
        // The small tolerance absorbs rounding in the division: with a tick of 0.2, 100.2 gives
        // about 501 and passes, while 100.3 gives 501.5 and is refused. The isfinite test is
        // needed because a NaN would pass every comparison here and below.
        if (!std::isfinite(dTicks) || std::fabs(dTicks - std::round(dTicks)) > 1e-6) {
            return SIM_ERR_PRICE_TICK;
        }
        if (input.LimitPrice < instrument.dLowerLimit - 1e-9 ||
            input.LimitPrice > instrument.dUpperLimit + 1e-9) {
            return SIM_ERR_PRICE_LIMIT;
        }
    }
    // Local ids need to be unique only within one login and one day, as m_orders is emptied for a
    // new day.
    if (m_orders.FindByLocalId(who.Key(), input.UserOrderLocalID) != nullptr) {
        return SIM_ERR_DUPLICATE_LOCAL_ID;
    }
    *pFrozenPerLot = 0;
    if (input.OffsetFlag == SIM_OFFSET_OPEN) {
        // A market order is frozen at the limit price least in its favour.
        *pFrozenPerLot = CSimLedger::MarginPerLot(
            instrument, bMarket ? instrument.dUpperLimit : input.LimitPrice);
    }
    // A close arrives here with 0 per lot, since only an open freezes margin. The book is handed
    // out only on success.
    const int nError = m_ledger.CheckOrder(input, *pFrozenPerLot);
    if (nError == SIM_OK) {
        *ppBook = &book;
    }
    return nError;
}

void CExchange::InsertOrder(const TSimLogin &who, const CFTDOvixInputOrderField &input,
                            TSimAnswer *pAnswer) {
    TInstrumentBook *pBook = nullptr;
    double dFrozenPerLot = 0;
    // An order without its own id could be neither told apart in its returns
    // nor found by it (a quote's sides, found through the quote, may go
    // without).
    const int nError = input.UserOrderLocalID[0] == '\0'
                           ? SIM_ERR_NO_LOCAL_ID
                           : Validate(who, input, &pBook, &dFrozenPerLot);
    if (nError != SIM_OK) {
        // A refused order is neither numbered nor stored.
        Refuse(who, TID_ErrRtnOrderInsert, DescriptorOf<CFTDOvixInputOrderField>(), &input, nError,
               pAnswer);
        return;
    }
    TSimOrder &order = Accept(who, input, *pBook, dFrozenPerLot);
    // The answer repeats the request with the exchange's number added, so that the client can name
    // the order by it later.
    CFTDOvixInputOrderField echo = input;
    CopyText(echo.OrderSysID, order.record.OrderSysID);
    pAnswer->Start(DescriptorOf<CFTDOvixInputOrderField>());
    pAnswer->Add(&echo);
    Match(order, *pBook, MatchTermsOf(order, pBook->config));
    // Market data goes out once, after the matching, however many fills there were.
    PublishMarketData();
}

TMatchOrder CExchange::MatchTermsOf(const TSimOrder &order,
                                    const TSimInstrument &instrument) const {
    const CFTDOvixOrderField &r = order.record;
    const bool bMarket = r.OrderPriceType == SIM_PRICE_MARKET;
    TMatchOrder terms;
    terms.nOrderId = order.nBookId;
    terms.side = r.Direction == SIM_BUY ? EMatchSide::BUY : EMatchSide::SELL;
    terms.price = bMarket ? EMatchPrice::MARKET : EMatchPrice::LIMIT;
    terms.time = r.TimeCondition == SIM_TIME_IOC ? EMatchTime::IMMEDIATE : EMatchTime::GOOD_FOR_DAY;
    terms.volume = r.VolumeCondition == SIM_VOLUME_ALL   ? EMatchVolume::ALL
                   : r.VolumeCondition == SIM_VOLUME_MIN ? EMatchVolume::MINIMUM
                                                         : EMatchVolume::ANY;
    terms.nPrice = bMarket ? 0 : Ticks(instrument, r.LimitPrice);
    // The remaining volume is used because RestoreOrder also comes here: an order for 10 with 4
    // traded goes back into the book with 6.
    terms.nVolume = r.VolumeRemain;
    terms.nMinVolume = r.MinVolume;
    return terms;
}

// The refusal goes out twice, in the answer and on the login's private topic. Fail comes before
// Publish, which passes on the answer's info.
void CExchange::Refuse(const TSimLogin &who, unsigned int nErrorTid, const CFieldDescriptor *pType,
                       const void *pRecord, int nErrorId, TSimAnswer *pAnswer) {
    pAnswer->Start(pType);
    pAnswer->Add(pRecord);
    pAnswer->Fail(nErrorId);
    m_pTopics->Publish(SERIES_PRIVATE, who.Key(), nErrorTid, pType, pRecord, &pAnswer->info);
}

// Makes no checks of its own, so the caller must have settled the terms and the margin per lot.
// The returned reference is the stored order, and it holds only until m_orders grows.
TSimOrder &CExchange::Accept(const TSimLogin &who, const CFTDOvixInputOrderField &input,
                             TInstrumentBook &book, double dFrozenPerLot) {
    TSimOrder order;
    std::memset(&order.record, 0, sizeof(order.record));
    CFTDOvixOrderField &r = order.record;
    CopyText(r.BrokerID, input.BrokerID);
    CopyText(r.ExchangeID, book.config.sExchange);
    CopyText(r.InvestorID, input.InvestorID);
    CopyText(r.UserID, who.sUser);
    CopyText(r.InstrumentID, input.InstrumentID);
    CopyText(r.UserOrderLocalID, input.UserOrderLocalID);
    r.OrderPriceType = input.OrderPriceType;
    r.Direction = input.Direction;
    r.OffsetFlag = input.OffsetFlag;
    r.HedgeFlag = input.HedgeFlag != '\0' ? input.HedgeFlag : SIM_HEDGE_SPECULATION;
    r.LimitPrice = input.LimitPrice;
    r.Volume = input.Volume;
    r.TimeCondition = input.TimeCondition;
    CopyText(r.GTDDate, input.GTDDate);
    r.VolumeCondition = input.VolumeCondition;
    r.MinVolume = input.MinVolume;
    r.StopPrice = input.StopPrice;
    r.ForceCloseReason = input.ForceCloseReason;
    r.IsAutoSuspend = input.IsAutoSuspend;
    CopyText(r.BusinessUnit, input.BusinessUnit);
    CopyText(r.UserCustom, input.UserCustom);
    CopyText(r.TradingDay, m_sTradingDay);
    CopyText(r.ClientID, input.InvestorID);
    CopyText(r.InsertTime, Now());
    // NextId must run before the counter is read below: the local number and the book number both
    // come from the counter it has just advanced. With the counter at 42 they are 000000000042 and
    // 42.
    const std::string sSysId = NextId("order");
    CopyText(r.OrderSysID, sSysId);
    std::snprintf(r.OrderLocalID, sizeof(r.OrderLocalID), "%012llu",
                  static_cast<unsigned long long>(m_counters["order"]));
    r.OrderStatus = SIM_STATUS_NO_TRADE;
    r.VolumeRemain = input.Volume;
    order.nBookId = m_counters["order"];
    order.dFrozenPerLot = dFrozenPerLot;
    order.bClose = input.OffsetFlag != SIM_OFFSET_OPEN;
    m_ledger.Freeze(order);
    TSimOrder &accepted = m_orders.Add(order);
    // An order that never rests is reported once it is done (Settle).
    if (!NeverRests(r)) {
        PublishOrder(accepted);
    }
    return accepted;
}

void CExchange::Match(TSimOrder &order, TInstrumentBook &book, const TMatchOrder &incoming) {
    // m_fills is reused from call to call, so fills left by an earlier order must go first.
    m_fills.clear();
    Settle(order, book, book.book.Submit(incoming, &m_fills));
}

void CExchange::Settle(TSimOrder &order, TInstrumentBook &book, const TMatchResult &result) {
    // m_orders does not grow below, so the references stay valid.
    for (const TMatchFill &fill : m_fills) {
        TSimOrder &resting = m_orders[book.restingOrders[fill.nRestingId]];
        // Trades take the resting order's price: a buy at 101 that meets a resting sell at 100
        // trades at 100.
        const double dPrice = resting.record.LimitPrice;
        // Both sides of a fill share one trade id.
        const std::string sTradeId = NextId("trade");
        // The book number is cleared before ApplyFill, which saves the order; saved with a number,
        // a filled order would be put back into the book by RestoreOrder.
        if (fill.nRestingLeft == 0) {
            resting.nBookId = 0;
            book.restingOrders.erase(fill.nRestingId);
        }
        ApplyFill(resting, book, dPrice, fill.nVolume, sTradeId);
        ApplyFill(order, book, dPrice, fill.nVolume, sTradeId);
        book.trading.AddTrade(dPrice, fill.nVolume, book.config.nMultiplier);
    }
    // Called even without fills, since an order that merely rests can change the top of the book.
    MarketDataChanged(book);
    if (result.nResting > 0) {
        book.restingOrders[order.nBookId] = order.nIndex;
    } else {
        order.nBookId = 0;
    }
    if (result.nCancelled > 0) {
        // Only the untraded lots are released: an immediate order for 10 that fills 3 gives back 7
        // and ends as cancelled with 3 traded.
        m_ledger.Release(order, result.nCancelled);
        order.record.OrderStatus = SIM_STATUS_CANCELLED;
        CopyText(order.record.CancelTime, Now());
        PublishOrder(order);
    } else if (NeverRests(order.record)) {
        PublishOrder(order);  // all traded
    }
    SaveOrder(order);
}

// Runs twice for each fill, once for each side.
void CExchange::ApplyFill(TSimOrder &order, TInstrumentBook &book, double dPrice, int nVolume,
                          const std::string &sTradeId) {
    CFTDOvixOrderField &r = order.record;
    r.VolumeTraded += nVolume;
    r.VolumeRemain -= nVolume;
    r.OrderStatus = r.VolumeRemain == 0 ? SIM_STATUS_ALL_TRADED : SIM_STATUS_PART_TRADED;
    const TSimPosition &position = m_ledger.BookFill(order, book.config, dPrice, nVolume, sTradeId);
    // Only long positions count, so that a lot is not counted twice. For 5 lots, two opens add 5,
    // an open against a close of the same side adds 0, and two closes take off 5.
    if (position.chDirection == SIM_LONG) {
        book.trading.nOpenInterest += order.bClose ? -nVolume : nVolume;
    }
    CFTDOvixTradeField trade;
    std::memset(&trade, 0, sizeof(trade));
    CopyText(trade.BrokerID, r.BrokerID);
    CopyText(trade.ExchangeID, r.ExchangeID);
    CopyText(trade.TradingDay, r.TradingDay);
    CopyText(trade.InvestorID, r.InvestorID);
    CopyText(trade.ClientID, r.ClientID);
    CopyText(trade.UserID, r.UserID);
    CopyText(trade.TradeID, sTradeId);
    CopyText(trade.OrderSysID, r.OrderSysID);
    CopyText(trade.UserOrderLocalID, r.UserOrderLocalID);
    CopyText(trade.InstrumentID, r.InstrumentID);
    trade.Direction = r.Direction;
    trade.OffsetFlag = r.OffsetFlag;
    trade.HedgeFlag = r.HedgeFlag;
    trade.TradePrice = dPrice;
    trade.TradeVolume = nVolume;
    CopyText(trade.TradeTime, Now());
    // The maker's trades are kept too, because CountTrading works out the day's volume from the
    // buyers' records.
    m_trades.push_back(trade);
    if (m_pStore != nullptr) {
        m_pStore->SaveTrade(trade);
    }
    if (!NeverRests(r)) {
        PublishOrder(order);
    }
    if (!IsMakers(r)) {
        m_pTopics->Publish(SERIES_PRIVATE, std::string(r.BrokerID) + "/" + r.UserID, TID_RtnTrade,
                           DescriptorOf<CFTDOvixTradeField>(), &trade);
    }
    SaveOrder(order);
}

// The order must still be in the book, and its book number is needed for both removals before it
// is cleared. Market data is left to the caller, so that several cancels can share one update.
void CExchange::CancelOrder(TSimOrder &order, TInstrumentBook &book, const std::string &sUser) {
    int nRemaining = 0;
    book.book.Cancel(order.nBookId, &nRemaining);
    book.restingOrders.erase(order.nBookId);
    order.nBookId = 0;
    MarketDataChanged(book);
    m_ledger.Release(order, nRemaining);
    order.record.OrderStatus = SIM_STATUS_CANCELLED;
    CopyText(order.record.CancelTime, Now());
    CopyText(order.record.CancelUserID, sUser);
    PublishOrder(order);
    SaveOrder(order);
}

// The exchange's number is tried first, then the local id among the login's own orders. An order
// of another broker, or of an investor the login does not own, is answered as if it did not exist.
TSimOrder *CExchange::FindOrder(const TSimLogin &who, const CFTDOvixOrderActionField &action) {
    TSimOrder *pOrder = m_orders.FindBySysId(action.OrderSysID);
    if (pOrder == nullptr) {
        pOrder = m_orders.FindByLocalId(who.Key(), action.UserOrderLocalID);
    }
    if (pOrder == nullptr || who.sBroker != pOrder->record.BrokerID ||
        !OwnsInvestor(who, pOrder->record.InvestorID)) {
        return nullptr;
    }
    return pOrder;
}

void CExchange::ActOnOrder(const TSimLogin &who, const CFTDOvixOrderActionField &action,
                           TSimAnswer *pAnswer) {
    pAnswer->Start(DescriptorOf<CFTDOvixOrderActionField>());
    TSimOrder *pOrder = FindOrder(who, action);
    int nError = SIM_OK;
    if (pOrder == nullptr) {
        nError = SIM_ERR_UNKNOWN_ORDER;
    } else if (pOrder->nBookId == 0) {
        nError = SIM_ERR_ORDER_CLOSED;
    } else if (action.ActionFlag != SIM_ACTION_DELETE && action.ActionFlag != SIM_ACTION_MODIFY) {
        nError = SIM_ERR_TERMS;
    }
    // The book is null only if no order was found, and then an error is already set, so the code
    // below does not use it.
    TInstrumentBook *pBook =
        pOrder != nullptr ? m_books[pOrder->record.InstrumentID].get() : nullptr;
    double dNewPrice = 0;
    int nNewRemaining = 0;
    if (nError == SIM_OK && action.ActionFlag == SIM_ACTION_MODIFY) {
        nError = PrepareModify(*pOrder, pBook->config, action, &dNewPrice, &nNewRemaining);
    }
    if (nError != SIM_OK) {
        Refuse(who, TID_ErrRtnOrderAction, DescriptorOf<CFTDOvixOrderActionField>(), &action,
               nError, pAnswer);
        return;
    }
    CFTDOvixOrderActionField echo = action;
    // Filled in even if the client named the order by its local id.
    CopyText(echo.OrderSysID, pOrder->record.OrderSysID);
    pAnswer->Add(&echo);
    if (action.ActionFlag == SIM_ACTION_DELETE) {
        CancelOrder(*pOrder, *pBook, who.sUser);
    } else {
        Modify(*pOrder, *pBook, dNewPrice, nNewRemaining);
    }
    PublishMarketData();
}

// Does more than check: on success the ledger has already frozen for the new terms, so Modify must
// follow with the two values given back. The other tests come before the refreeze, so failing one
// leaves the freezes alone.
int CExchange::PrepareModify(TSimOrder &order, const TSimInstrument &instrument,
                             const CFTDOvixOrderActionField &action, double *pNewPrice,
                             int *pNewRemaining) {
    // A price that is zero, negative, NaN or 1e300 and above counts as not given, and the order
    // keeps its own.
    const double dNewPrice = action.LimitPrice > 0 && action.LimitPrice < 1e300
                                 ? action.LimitPrice
                                 : order.record.LimitPrice;
    // The change applies to the lots still open: with 6 left, -2 leaves 4, and -6 is refused
    // because nothing would remain.
    const int nNewRemaining = order.record.VolumeRemain + action.VolumeChange;
    const double dTicks = dNewPrice / instrument.dTick;
    if (nNewRemaining <= 0) {
        return SIM_ERR_VOLUME;
    }
    if (std::fabs(dTicks - std::round(dTicks)) > 1e-6) {
        return SIM_ERR_PRICE_TICK;
    }
    if (dNewPrice < instrument.dLowerLimit - 1e-9 || dNewPrice > instrument.dUpperLimit + 1e-9) {
        return SIM_ERR_PRICE_LIMIT;
    }
    // An open's remaining lots freeze again at the new price. (A resting
    // order is a limit order: market orders never rest.)
    const int nError =
        m_ledger.Refreeze(order, CSimLedger::MarginPerLot(instrument, dNewPrice), nNewRemaining);
    *pNewPrice = dNewPrice;
    *pNewRemaining = nNewRemaining;
    return nError;
}

void CExchange::Modify(TSimOrder &order, TInstrumentBook &book, double dNewPrice,
                       int nNewRemaining) {
    CFTDOvixOrderField &r = order.record;
    r.LimitPrice = dNewPrice;
    // Has to come before VolumeRemain is overwritten. An order for 10 with 6 left that is cut to 4
    // becomes one for 8: 4 traded and 4 open.
    r.Volume += nNewRemaining - r.VolumeRemain;
    r.VolumeRemain = nNewRemaining;
    r.TimeCondition = SIM_TIME_GFD;
    r.VolumeCondition = SIM_VOLUME_ANY;
    // The changed terms are reported before matching, so this return precedes those of any fills
    // at the new price.
    PublishOrder(order);
    m_fills.clear();
    TMatchResult result;
    // The new price may cross the other side, so a modified order can trade at once and is settled
    // like a new one.
    book.book.Modify(order.nBookId, Ticks(book.config, dNewPrice), nNewRemaining, &m_fills,
                     &result);
    Settle(order, book, result);
}

// Accept, ApplyFill and Settle all rely on this test: the first two hold back the returns of such
// an order, and Settle sends its single one.
bool CExchange::NeverRests(const CFTDOvixOrderField &order) {
    return order.TimeCondition == SIM_TIME_IOC || order.OrderPriceType == SIM_PRICE_MARKET;
}

void CExchange::PublishOrder(const TSimOrder &order) {
    if (IsMakers(order.record)) {
        return;
    }
    // The topic is that of the user who entered the order, even if another user cancels it.
    m_pTopics->Publish(SERIES_PRIVATE,
                       std::string(order.record.BrokerID) + "/" + order.record.UserID, TID_RtnOrder,
                       DescriptorOf<CFTDOvixOrderField>(), &order.record);
}
