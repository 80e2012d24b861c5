#include "exchange.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ftdcprotocol/ftdfields.h"
#include "ftdcprotocol/ftdpackagedefines.h"
#include "platform/osclock.h"
#include "simledger.h"
#include "simtext.h"
#include "statestore.h"
#include "topicbook.h"

void TSimAnswer::Start(const CFieldDescriptor *pRecordType) {
    pType = pRecordType;
    records.clear();
    std::memset(&info, 0, sizeof(info));
}

void TSimAnswer::Add(const void *pRecord) {
    const char *p = static_cast<const char *>(pRecord);
    records.insert(records.end(), p, p + pType->GetStructSize());
}

void TSimAnswer::Fail(int nErrorId) {
    info.ErrorID = nErrorId;
    CopyText(info.ErrorMsg, SimErrorMessage(nErrorId));
}

int TSimAnswer::GetCount() const {
    return pType == nullptr ? 0 : static_cast<int>(records.size()) / pType->GetStructSize();
}

CExchange::CExchange(const TSimConfig &config, CStateStore *pStore, CTopicBook *pTopics)
    : m_config(config), m_pStore(pStore), m_pTopics(pTopics) {
    for (const TSimInstrument &instrument : config.instruments) {
        std::unique_ptr<TInstrumentBook> &pBook = m_books[instrument.sId];
        pBook.reset(new TInstrumentBook);
        pBook->config = instrument;
    }
    for (const TSimUser &user : config.users) {
        m_passwords[user.sBroker + "/" + user.sId] = user.sPassword;
    }
}

CExchange::~CExchange() = default;

const TSimUser *CExchange::FindUser(const std::string &sBroker, const std::string &sUser) const {
    for (const TSimUser &user : m_config.users) {
        if (user.sBroker == sBroker && user.sId == sUser) {
            return &user;
        }
    }
    return nullptr;
}

bool CExchange::OwnsInvestor(const TSimLogin &who, const std::string &sInvestor) const {
    const TSimUser *pUser = FindUser(who.sBroker, who.sUser);
    if (pUser == nullptr) {
        return false;
    }
    for (const std::string &sId : pUser->investors) {
        if (sId == sInvestor) {
            return true;
        }
    }
    return false;
}

TSimAccount *CExchange::FindAccount(const std::string &sBroker, const std::string &sInvestor) {
    auto it = m_accounts.find(sBroker + "/" + sInvestor);
    return it == m_accounts.end() ? nullptr : &it->second;
}

TSimPosition *CExchange::FindPosition(const std::string &sBroker, const std::string &sInvestor,
                                      const std::string &sInstrument, char chDirection,
                                      char chHedge) {
    auto it = m_positionIndex.find(sBroker + "/" + sInvestor + "/" + sInstrument + "/" +
                                   chDirection + chHedge);
    return it == m_positionIndex.end() ? nullptr : &m_positions[it->second];
}

TSimPosition &CExchange::PositionOf(const std::string &sBroker, const std::string &sInvestor,
                                    const std::string &sInstrument, char chDirection,
                                    char chHedge) {
    TSimPosition *pPosition = FindPosition(sBroker, sInvestor, sInstrument, chDirection, chHedge);
    if (pPosition != nullptr) {
        return *pPosition;
    }
    TSimPosition position;
    position.sBroker = sBroker;
    position.sInvestor = sInvestor;
    position.sInstrument = sInstrument;
    position.chDirection = chDirection;
    position.chHedge = chHedge;
    m_positionIndex[sBroker + "/" + sInvestor + "/" + sInstrument + "/" + chDirection + chHedge] =
        m_positions.size();
    m_positions.push_back(position);
    return m_positions.back();
}

TSimPosition &CExchange::PositionOf(TSimOrder &order) {
    if (order.nPosition == static_cast<size_t>(-1)) {
        const CFTDOvixOrderField &r = order.record;
        const bool bLong = (r.Direction == SIM_BUY) != order.bClose;
        TSimPosition &position = PositionOf(r.BrokerID, r.InvestorID, r.InstrumentID,
                                            bLong ? SIM_LONG : SIM_SHORT, r.HedgeFlag);
        order.nPosition = static_cast<size_t>(&position - m_positions.data());
    }
    return m_positions[order.nPosition];
}

TSimAccount &CExchange::AccountOf(TSimOrder &order) {
    if (order.pAccount == nullptr) {
        order.pAccount = FindAccount(order.record.BrokerID, order.record.InvestorID);
    }
    return *order.pAccount;
}

int CExchange::CheckLogin(const CFTDOvixReqUserLoginField &login) const {
    auto it = m_passwords.find(std::string(login.BrokerID) + "/" + login.UserID);
    if (it == m_passwords.end() || it->second != login.Password) {
        return SIM_ERR_LOGIN;
    }
    return SIM_OK;
}

void CExchange::FillLogin(const TSimLogin &who, CFTDOvixRspUserLoginField *pLogin) {
    std::memset(pLogin, 0, sizeof(*pLogin));
    CopyText(pLogin->TradingDay, m_sTradingDay);
    CopyText(pLogin->BrokerID, who.sBroker);
    CopyText(pLogin->UserID, who.sUser);
    CopyText(pLogin->LoginTime, Now());
    CopyText(pLogin->TradingSystemName, m_config.sSystemName);
    auto maxLocal = m_maxLocalIds.find(who.Key());
    if (maxLocal != m_maxLocalIds.end()) {
        CopyText(pLogin->MaxOrderLocalID, maxLocal->second);
    }
    pLogin->DataCenterID = m_config.nDataCenter;
    pLogin->PrivateFlowSize = m_pTopics->GetFlow(SERIES_PRIVATE, who.Key())->GetCount();
    pLogin->UserFlowSize = m_pTopics->GetFlow(SERIES_USER, who.Key())->GetCount();
}

void CExchange::ChangePassword(const TSimLogin &who, const CFTDOvixUserPasswordUpdateField &update,
                               TSimAnswer *pAnswer) {
    pAnswer->Start(DescriptorOf<CFTDOvixUserPasswordUpdateField>());
    CFTDOvixUserPasswordUpdateField echo = update;
    // The answer never carries the passwords back.
    std::memset(echo.OldPassword, 0, sizeof(echo.OldPassword));
    std::memset(echo.NewPassword, 0, sizeof(echo.NewPassword));
    pAnswer->Add(&echo);
    std::string &sPassword = m_passwords[who.Key()];
    if (who.sBroker != update.BrokerID || who.sUser != update.UserID) {
        pAnswer->Fail(SIM_ERR_LOGIN);
    } else if (sPassword != update.OldPassword) {
        pAnswer->Fail(SIM_ERR_WRONG_PASSWORD);
    } else {
        sPassword = update.NewPassword;
    }
}

const std::string &CExchange::Now(int *pMillisecond) {
    unsigned int nSeconds = 0;
    int nMilliseconds = 0;
    OsWallClock(&nSeconds, &nMilliseconds);
    if (pMillisecond != nullptr) {
        *pMillisecond = nMilliseconds;
    }
    if (nSeconds != m_nNowSeconds || m_sNow.empty()) {
        const OsLocalTime time = OsLocalTimeOf(nSeconds);
        char szText[16];
        std::snprintf(szText, sizeof(szText), "%02d:%02d:%02d", time.nHour, time.nMinute,
                      time.nSecond);
        m_sNow = szText;
        m_nNowSeconds = nSeconds;
    }
    return m_sNow;
}

std::string CExchange::NextId(const char *pszCounter) {
    return std::to_string(++m_counters[pszCounter]);
}

int64_t CExchange::Ticks(const TSimInstrument &instrument, double dPrice) const {
    return static_cast<int64_t>(std::llround(dPrice / instrument.dTick));
}

const COrderBook *CExchange::GetBook(const std::string &sInstrument) const {
    auto it = m_books.find(sInstrument);
    return it == m_books.end() ? nullptr : &it->second->book;
}

const TSimInstrument *CExchange::FindInstrument(const std::string &sInstrument) const {
    auto it = m_books.find(sInstrument);
    return it == m_books.end() ? nullptr : &it->second->config;
}

int CExchange::Validate(const TSimLogin &who, const CFTDOvixInputOrderField &input,
                        TInstrumentBook **ppBook, double *pFrozenPerLot) {
    if (!OwnsInvestor(who, input.InvestorID) || who.sBroker != input.BrokerID) {
        return SIM_ERR_UNKNOWN_INVESTOR;
    }
    auto it = m_books.find(input.InstrumentID);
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
        if (!std::isfinite(dTicks) || std::fabs(dTicks - std::round(dTicks)) > 1e-6) {
            return SIM_ERR_PRICE_TICK;
        }
        if (input.LimitPrice < instrument.dLowerLimit - 1e-9 ||
            input.LimitPrice > instrument.dUpperLimit + 1e-9) {
            return SIM_ERR_PRICE_LIMIT;
        }
    }
    if (input.UserOrderLocalID[0] != '\0' &&
        m_localIndex.count(who.Key() + "/" + input.UserOrderLocalID) != 0) {
        return SIM_ERR_DUPLICATE_LOCAL_ID;
    }
    *pFrozenPerLot = 0;
    if (input.OffsetFlag == SIM_OFFSET_OPEN) {
        // A market order is frozen at the limit price least in its favour.
        const double dPrice = bMarket ? instrument.dUpperLimit : input.LimitPrice;
        *pFrozenPerLot = dPrice * instrument.nMultiplier * instrument.dMarginRatio;
        TSimAccount *pAccount = FindAccount(input.BrokerID, input.InvestorID);
        if (pAccount == nullptr || pAccount->Available() + 1e-6 < *pFrozenPerLot * input.Volume) {
            return SIM_ERR_FUNDS;
        }
    } else {
        const char chHeld = input.Direction == SIM_BUY ? SIM_SHORT : SIM_LONG;
        const TSimPosition *pPosition =
            FindPosition(input.BrokerID, input.InvestorID, input.InstrumentID, chHeld,
                         input.HedgeFlag != '\0' ? input.HedgeFlag : SIM_HEDGE_SPECULATION);
        if (pPosition == nullptr || FreeToClose(*pPosition, input.OffsetFlag) < input.Volume) {
            return SIM_ERR_POSITION;
        }
    }
    *ppBook = &book;
    return SIM_OK;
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
        Refuse(who, TID_ErrRtnOrderInsert, DescriptorOf<CFTDOvixInputOrderField>(), &input, nError,
               pAnswer);
        return;
    }
    TSimOrder &order = Accept(who, input, *pBook, dFrozenPerLot);
    CFTDOvixInputOrderField echo = input;
    CopyText(echo.OrderSysID, order.record.OrderSysID);
    pAnswer->Start(DescriptorOf<CFTDOvixInputOrderField>());
    pAnswer->Add(&echo);
    Match(order, *pBook, MatchTermsOf(order, pBook->config));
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
    terms.nVolume = r.VolumeRemain;
    terms.nMinVolume = r.MinVolume;
    return terms;
}

void CExchange::Refuse(const TSimLogin &who, unsigned int nErrorTid, const CFieldDescriptor *pType,
                       const void *pRecord, int nErrorId, TSimAnswer *pAnswer) {
    pAnswer->Start(pType);
    pAnswer->Add(pRecord);
    pAnswer->Fail(nErrorId);
    m_pTopics->Publish(SERIES_PRIVATE, who.Key(), nErrorTid, pType, pRecord, &pAnswer->info);
}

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
    const std::string sSysId = NextId("order");
    CopyText(r.OrderSysID, sSysId);
    std::snprintf(r.OrderLocalID, sizeof(r.OrderLocalID), "%012llu",
                  static_cast<unsigned long long>(m_counters["order"]));
    r.OrderStatus = SIM_STATUS_NO_TRADE;
    r.VolumeRemain = input.Volume;
    order.nBookId = m_counters["order"];
    order.dFrozenPerLot = dFrozenPerLot;
    order.bClose = input.OffsetFlag != SIM_OFFSET_OPEN;
    if (order.bClose) {
        TSimPosition &position = PositionOf(order);
        FreezeToClose(position, r.OffsetFlag, r.Volume);
        SavePosition(position);
    } else {
        TSimAccount &account = AccountOf(order);
        account.dFrozenMargin += dFrozenPerLot * r.Volume;
        SaveAccount(account);
    }
    order.nIndex = m_orders.size();
    m_orders.push_back(order);
    NoteLocalId(m_orders.back());
    // An order that never rests is reported once it is done (Settle).
    if (!NeverRests(r)) {
        PublishOrder(m_orders.back());
    }
    return m_orders.back();
}

void CExchange::Match(TSimOrder &order, TInstrumentBook &book, const TMatchOrder &incoming) {
    m_fills.clear();
    Settle(order, book, book.book.Submit(incoming, &m_fills));
}

void CExchange::Settle(TSimOrder &order, TInstrumentBook &book, const TMatchResult &result) {
    // m_orders does not grow below, so the references stay valid.
    for (const TMatchFill &fill : m_fills) {
        TSimOrder &resting = m_orders[book.restingOrders[fill.nRestingId]];
        const double dPrice = resting.record.LimitPrice;
        const std::string sTradeId = NextId("trade");
        if (fill.nRestingLeft == 0) {
            resting.nBookId = 0;
            book.restingOrders.erase(fill.nRestingId);
        }
        ApplyFill(resting, book, dPrice, fill.nVolume, sTradeId);
        ApplyFill(order, book, dPrice, fill.nVolume, sTradeId);
        book.trading.AddTrade(dPrice, fill.nVolume, book.config.nMultiplier);
    }
    MarketDataChanged(book);
    if (result.nResting > 0) {
        book.restingOrders[order.nBookId] = order.nIndex;
    } else {
        order.nBookId = 0;
    }
    if (result.nCancelled > 0) {
        Release(order, result.nCancelled);
        order.record.OrderStatus = SIM_STATUS_CANCELLED;
        CopyText(order.record.CancelTime, Now());
        PublishOrder(order);
    } else if (NeverRests(order.record)) {
        PublishOrder(order);  // all traded
    }
    SaveOrder(order);
}

void CExchange::ApplyFill(TSimOrder &order, TInstrumentBook &book, double dPrice, int nVolume,
                          const std::string &sTradeId) {
    CFTDOvixOrderField &r = order.record;
    const TSimInstrument &instrument = book.config;
    r.VolumeTraded += nVolume;
    r.VolumeRemain -= nVolume;
    r.OrderStatus = r.VolumeRemain == 0 ? SIM_STATUS_ALL_TRADED : SIM_STATUS_PART_TRADED;
    TSimAccount &account = AccountOf(order);
    TSimPosition &position = PositionOf(order);
    const double dValue = dPrice * nVolume * instrument.nMultiplier;
    if (!order.bClose) {
        account.dFrozenMargin -= order.dFrozenPerLot * nVolume;
        BookOpen(position, account, nVolume, dValue, dValue * instrument.dMarginRatio);
    } else {
        FreezeToClose(position, r.OffsetFlag, -nVolume);
        BookClose(position, account, r.OffsetFlag, nVolume, dValue);
    }
    if (position.chDirection == SIM_LONG) {
        book.trading.nOpenInterest += order.bClose ? -nVolume : nVolume;
    }
    position.sLastTradeId = sTradeId;
    SavePosition(position);
    SaveAccount(account);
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

void CExchange::Release(TSimOrder &order, int nVolume) {
    if (order.bClose) {
        TSimPosition &position = PositionOf(order);
        FreezeToClose(position, order.record.OffsetFlag, -nVolume);
        SavePosition(position);
    } else {
        TSimAccount &account = AccountOf(order);
        account.dFrozenMargin -= order.dFrozenPerLot * nVolume;
        SaveAccount(account);
    }
}

void CExchange::CancelOrder(TSimOrder &order, TInstrumentBook &book, const std::string &sUser) {
    int nRemaining = 0;
    book.book.Cancel(order.nBookId, &nRemaining);
    book.restingOrders.erase(order.nBookId);
    order.nBookId = 0;
    MarketDataChanged(book);
    Release(order, nRemaining);
    order.record.OrderStatus = SIM_STATUS_CANCELLED;
    CopyText(order.record.CancelTime, Now());
    CopyText(order.record.CancelUserID, sUser);
    PublishOrder(order);
    SaveOrder(order);
}

TSimOrder *CExchange::FindOrder(const TSimLogin &who, const CFTDOvixOrderActionField &action) {
    TSimOrder *pOrder = FindBySysId(action.OrderSysID);
    if (pOrder == nullptr) {
        auto byLocal = m_localIndex.find(who.Key() + "/" + action.UserOrderLocalID);
        if (action.UserOrderLocalID[0] == '\0' || byLocal == m_localIndex.end()) {
            return nullptr;
        }
        pOrder = &m_orders[byLocal->second];
    }
    if (who.sBroker != pOrder->record.BrokerID || !OwnsInvestor(who, pOrder->record.InvestorID)) {
        return nullptr;
    }
    return pOrder;
}

TSimOrder *CExchange::FindBySysId(const char *pszSysId) {
    char *pEnd = nullptr;
    const unsigned long long nId = std::strtoull(pszSysId, &pEnd, 10);
    if (pEnd == pszSysId || *pEnd != '\0' || nId == 0 || nId > m_orders.size()) {
        return nullptr;
    }
    TSimOrder &order = m_orders[static_cast<size_t>(nId - 1)];
    return std::strcmp(order.record.OrderSysID, pszSysId) == 0 ? &order : nullptr;
}

void CExchange::ActOnOrder(const TSimLogin &who, const CFTDOvixOrderActionField &action,
                           TSimAnswer *pAnswer) {
    pAnswer->Start(DescriptorOf<CFTDOvixOrderActionField>());
    CFTDOvixOrderActionField echo = action;
    TSimOrder *pOrder = FindOrder(who, action);
    int nError = SIM_OK;
    if (pOrder == nullptr) {
        nError = SIM_ERR_UNKNOWN_ORDER;
    } else if (pOrder->nBookId == 0) {
        nError = SIM_ERR_ORDER_CLOSED;
    } else if (action.ActionFlag != SIM_ACTION_DELETE && action.ActionFlag != SIM_ACTION_MODIFY) {
        nError = SIM_ERR_TERMS;
    }
    TInstrumentBook *pBook =
        pOrder != nullptr ? m_books[pOrder->record.InstrumentID].get() : nullptr;
    double dNewPrice = 0;
    int nNewRemaining = 0;
    double dNewFrozenPerLot = 0;
    if (nError == SIM_OK && action.ActionFlag == SIM_ACTION_MODIFY) {
        const TSimInstrument &instrument = pBook->config;
        dNewPrice = action.LimitPrice > 0 && action.LimitPrice < 1e300 ? action.LimitPrice
                                                                       : pOrder->record.LimitPrice;
        nNewRemaining = pOrder->record.VolumeRemain + action.VolumeChange;
        const double dTicks = dNewPrice / instrument.dTick;
        if (nNewRemaining <= 0) {
            nError = SIM_ERR_VOLUME;
        } else if (std::fabs(dTicks - std::round(dTicks)) > 1e-6) {
            nError = SIM_ERR_PRICE_TICK;
        } else if (dNewPrice < instrument.dLowerLimit - 1e-9 ||
                   dNewPrice > instrument.dUpperLimit + 1e-9) {
            nError = SIM_ERR_PRICE_LIMIT;
        } else if (!pOrder->bClose) {
            // The order's remaining lots freeze again at its new price; only
            // what that adds must be available. (A resting order is a limit
            // order: market orders never rest.)
            dNewFrozenPerLot = dNewPrice * instrument.nMultiplier * instrument.dMarginRatio;
            const double dMore = dNewFrozenPerLot * nNewRemaining -
                                 pOrder->dFrozenPerLot * pOrder->record.VolumeRemain;
            if (dMore > 0 && AccountOf(*pOrder).Available() + 1e-6 < dMore) {
                nError = SIM_ERR_FUNDS;
            }
        } else if (action.VolumeChange > 0 &&
                   FreeToClose(PositionOf(*pOrder), pOrder->record.OffsetFlag) <
                       action.VolumeChange) {
            nError = SIM_ERR_POSITION;
        }
    }
    if (nError != SIM_OK) {
        Refuse(who, TID_ErrRtnOrderAction, DescriptorOf<CFTDOvixOrderActionField>(), &action,
               nError, pAnswer);
        return;
    }
    CopyText(echo.OrderSysID, pOrder->record.OrderSysID);
    pAnswer->Add(&echo);
    if (action.ActionFlag == SIM_ACTION_DELETE) {
        CancelOrder(*pOrder, *pBook, who.sUser);
        PublishMarketData();
        return;
    }
    // Modification: what is frozen follows the new volume (and for an open
    // the new price), then the order trades or rests at its new terms.
    const int nChange = nNewRemaining - pOrder->record.VolumeRemain;
    if (pOrder->bClose) {
        TSimPosition &position = PositionOf(*pOrder);
        FreezeToClose(position, pOrder->record.OffsetFlag, nChange);
        SavePosition(position);
    } else {
        TSimAccount &account = AccountOf(*pOrder);
        account.dFrozenMargin +=
            dNewFrozenPerLot * nNewRemaining - pOrder->dFrozenPerLot * pOrder->record.VolumeRemain;
        pOrder->dFrozenPerLot = dNewFrozenPerLot;
        SaveAccount(account);
    }
    pOrder->record.LimitPrice = dNewPrice;
    pOrder->record.Volume += nChange;
    pOrder->record.VolumeRemain = nNewRemaining;
    pOrder->record.TimeCondition = SIM_TIME_GFD;
    pOrder->record.VolumeCondition = SIM_VOLUME_ANY;
    PublishOrder(*pOrder);
    m_fills.clear();
    TMatchResult result;
    pBook->book.Modify(pOrder->nBookId, Ticks(pBook->config, dNewPrice), nNewRemaining, &m_fills,
                       &result);
    Settle(*pOrder, *pBook, result);
    PublishMarketData();
}

bool CExchange::NeverRests(const CFTDOvixOrderField &order) {
    return order.TimeCondition == SIM_TIME_IOC || order.OrderPriceType == SIM_PRICE_MARKET;
}

void CExchange::NoteLocalId(const TSimOrder &order) {
    const CFTDOvixOrderField &r = order.record;
    if (r.UserOrderLocalID[0] == '\0') {
        return;
    }
    const std::string sUser = std::string(r.BrokerID) + "/" + r.UserID;
    m_localIndex[sUser + "/" + r.UserOrderLocalID] = order.nIndex;
    std::string &sMax = m_maxLocalIds[sUser];
    if (CompareLocalIds(r.UserOrderLocalID, sMax.c_str()) > 0) {
        sMax = r.UserOrderLocalID;
    }
}

void CExchange::PublishOrder(const TSimOrder &order) {
    if (IsMakers(order.record)) {
        return;
    }
    m_pTopics->Publish(SERIES_PRIVATE,
                       std::string(order.record.BrokerID) + "/" + order.record.UserID, TID_RtnOrder,
                       DescriptorOf<CFTDOvixOrderField>(), &order.record);
}

void CExchange::PublishToInvestorUsers(const std::string &sBroker, const std::string &sInvestor,
                                       unsigned int nTid, const CFieldDescriptor *pType,
                                       const void *pRecord) {
    for (const TSimUser &user : m_config.users) {
        for (const std::string &sId : user.investors) {
            if (user.sBroker == sBroker && sId == sInvestor) {
                m_pTopics->Publish(SERIES_PRIVATE, sBroker + "/" + user.sId, nTid, pType, pRecord);
            }
        }
    }
}

// Without a store nothing is noted: nothing would ever write it.
void CExchange::SaveOrder(const TSimOrder &order) {
    if (m_pStore != nullptr) {
        m_changedOrders.push_back(order.nIndex);
    }
}

void CExchange::SaveAccount(const TSimAccount &account) {
    if (m_pStore != nullptr) {
        m_changedAccounts.insert(account.sBroker + "/" + account.sInvestor);
    }
}

void CExchange::SavePosition(const TSimPosition &position) {
    if (m_pStore != nullptr) {
        m_changedPositions.insert(static_cast<size_t>(&position - m_positions.data()));
    }
}

void CExchange::WriteChanges() {
    if (m_pStore != nullptr) {
        // An order noted several times since the last commit is written once.
        std::sort(m_changedOrders.begin(), m_changedOrders.end());
        m_changedOrders.erase(std::unique(m_changedOrders.begin(), m_changedOrders.end()),
                              m_changedOrders.end());
        for (size_t nOrder : m_changedOrders) {
            m_pStore->SaveOrder(m_orders[nOrder]);
        }
        for (const std::string &sAccount : m_changedAccounts) {
            m_pStore->SaveAccount(m_sTradingDay, m_accounts[sAccount]);
        }
        for (size_t nPosition : m_changedPositions) {
            m_pStore->SavePosition(m_sTradingDay, m_positions[nPosition]);
        }
    }
    m_changedOrders.clear();
    m_changedAccounts.clear();
    m_changedPositions.clear();
}
