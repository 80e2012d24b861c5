// Quotes (a bid and an ask that enter the book as two orders), requests for
// quote and margin combination actions.
#include <cstring>

#include "exchange.h"
#include "ftdcprotocol/ftdfields.h"
#include "ftdcprotocol/ftdpackagedefines.h"
#include "simtext.h"
#include "topicbook.h"

namespace {

// InsertQuote gives a new quote the active status and ActOnQuote changes it to cancelled. Nothing
// in these methods leads back, so a cancelled quote refuses any further action.
const char QUOTE_ACTIVE = '3';
const char QUOTE_CANCELLED = '5';

// One side of a quote as a good-for-day limit order.
CFTDOvixInputOrderField Leg(const CFTDOvixInputQuoteField &quote, bool bBid) {
    // A quote for 10 lots bid at 99 and 5 lots asked at 101 becomes a buy order for 10 at 99 and a
    // sell order for 5 at 101. Each side brings its own offset, hedge flag and local id; members
    // not set here stay zero.
    CFTDOvixInputOrderField order;
    std::memset(&order, 0, sizeof(order));
    CopyText(order.BrokerID, quote.BrokerID);
    CopyText(order.ExchangeID, quote.ExchangeID);
    CopyText(order.InvestorID, quote.InvestorID);
    CopyText(order.UserID, quote.UserID);
    CopyText(order.InstrumentID, quote.InstrumentID);
    CopyText(order.UserOrderLocalID, bBid ? quote.BidUserOrderLocalID : quote.AskUserOrderLocalID);
    order.OrderPriceType = SIM_PRICE_LIMIT;
    order.Direction = bBid ? SIM_BUY : SIM_SELL;
    order.OffsetFlag = bBid ? quote.BidOffsetFlag : quote.AskOffsetFlag;
    order.HedgeFlag = bBid ? quote.BidHedgeFlag : quote.AskHedgeFlag;
    order.LimitPrice = bBid ? quote.BidPrice : quote.AskPrice;
    order.Volume = bBid ? quote.BidVolume : quote.AskVolume;
    order.TimeCondition = SIM_TIME_GFD;
    order.VolumeCondition = SIM_VOLUME_ANY;
    return order;
}

}  // namespace

// Both sides are validated before either is accepted, so a quote enters as a whole or not at all.
// A refusal after the first leg had entered the book would leave half a quote there.
void CExchange::InsertQuote(const TSimLogin &who, const CFTDOvixInputQuoteField &input,
                            TSimAnswer *pAnswer) {
    pAnswer->Start(DescriptorOf<CFTDOvixInputQuoteField>());
    const CFTDOvixInputOrderField legs[2] = {Leg(input, true), Leg(input, false)};
    TInstrumentBook *pBooks[2] = {nullptr, nullptr};
    double dFrozen[2] = {0, 0};
    int nError = SIM_OK;
    // The loop stops at the first error, so a bad bid hides what may be wrong with the ask. Only
    // when both pass are both book pointers set, and the code after the refusal relies on that.
    for (int i = 0; i < 2 && nError == SIM_OK; i++) {
        nError = Validate(who, legs[i], &pBooks[i], &dFrozen[i]);
    }
    // A bid at or above the ask could trade against its own other side once both are in the book.
    // Equal prices, such as 101 and 101, are refused as well.
    if (nError == SIM_OK && input.BidPrice >= input.AskPrice) {
        nError = SIM_ERR_TERMS;
    }
    if (nError != SIM_OK) {
        Refuse(who, TID_ErrRtnQuoteInsert, DescriptorOf<CFTDOvixInputQuoteField>(), &input, nError,
               pAnswer);
        return;
    }
    CFTDOvixRtnQuoteField quote;
    std::memset(&quote, 0, sizeof(quote));
    // The smaller of the two sizes bounds the copy, so it neither reads past the input nor writes
    // past the quote. Whatever the copy does not reach stays zero from the memset.
    std::memcpy(&quote, &input, sizeof(input) < sizeof(quote) ? sizeof(input) : sizeof(quote));
    // The leading members of the two records are the same; the rest is set here.
    CopyText(quote.UserID, who.sUser);
    CopyText(quote.QuoteSysID, NextId("quote"));
    CopyText(quote.InsertTime, Now());
    quote.QuoteStatus = QUOTE_ACTIVE;
    // The bid is accepted and matched before the ask enters. The system ids of both orders go into
    // the quote, because ActOnQuote later finds the legs by them.
    for (int i = 0; i < 2; i++) {
        TSimOrder &order = Accept(who, legs[i], *pBooks[i], dFrozen[i]);
        CopyText(i == 0 ? quote.BidOrderSysID : quote.AskOrderSysID, order.record.OrderSysID);
        Match(order, *pBooks[i], MatchTermsOf(order, pBooks[i]->config));
    }
    // Stored only now, when both leg ids are filled in; a copy stored before the loop would leave
    // ActOnQuote nothing to cancel.
    m_quotes[quote.QuoteSysID] = quote;
    CFTDOvixInputQuoteField echo = input;
    CopyText(echo.QuoteSysID, quote.QuoteSysID);
    pAnswer->Add(&echo);
    m_pTopics->Publish(SERIES_PRIVATE, who.Key(), TID_RtnQuote,
                       DescriptorOf<CFTDOvixRtnQuoteField>(), &quote);
    PublishMarketData();
}

void CExchange::ActOnQuote(const TSimLogin &who, const CFTDOvixQuoteActionField &action,
                           TSimAnswer *pAnswer) {
    // The action is added before any check, so a failed answer still carries the action it refers
    // to.
    pAnswer->Start(DescriptorOf<CFTDOvixQuoteActionField>());
    pAnswer->Add(&action);
    auto it = m_quotes.find(action.QuoteSysID);
    if (it == m_quotes.end()) {
        // Without a match by system id, the quote is looked up by the user's local id. Local ids
        // can repeat between users, hence the test on the user; an empty local id matches nothing,
        // or it would hit quotes entered without one.
        for (it = m_quotes.begin(); it != m_quotes.end(); ++it) {
            if (action.UserQuoteLocalID[0] != '\0' &&
                std::strcmp(it->second.UserQuoteLocalID, action.UserQuoteLocalID) == 0 &&
                who.sUser == it->second.UserID) {
                break;
            }
        }
    }
    // A quote of another broker or investor gets the same error as an unknown one, so the answer
    // does not tell that it exists.
    if (it == m_quotes.end() || who.sBroker != it->second.BrokerID ||
        !OwnsInvestor(who, it->second.InvestorID)) {
        pAnswer->Fail(SIM_ERR_UNKNOWN_ORDER);
        return;
    }
    CFTDOvixRtnQuoteField &quote = it->second;
    if (quote.QuoteStatus == QUOTE_CANCELLED || action.ActionFlag != SIM_ACTION_DELETE) {
        pAnswer->Fail(quote.QuoteStatus == QUOTE_CANCELLED ? SIM_ERR_ORDER_CLOSED : SIM_ERR_TERMS);
        return;
    }
    // The legs are cancelled one by one: a leg that cannot be found or has no book id is passed
    // over, and the other is still cancelled.
    for (const char *pszSysId : {quote.BidOrderSysID, quote.AskOrderSysID}) {
        TSimOrder *pLeg = m_orders.FindBySysId(pszSysId);
        if (pLeg != nullptr && pLeg->nBookId != 0) {
            CancelOrder(*pLeg, *m_books[pLeg->record.InstrumentID], who.sUser);
        }
    }
    quote.QuoteStatus = QUOTE_CANCELLED;
    CopyText(quote.CancelTime, Now());
    m_pTopics->Publish(SERIES_PRIVATE, who.Key(), TID_RtnQuote,
                       DescriptorOf<CFTDOvixRtnQuoteField>(), &quote);
    PublishMarketData();
}

// On an error the request goes back as it came, without an id. Only an accepted one gets an id,
// the trading day and the time, and the same record is then published.
void CExchange::RequestQuote(const TSimLogin &who, const CFTDOvixReqForQuoteField &request,
                             TSimAnswer *pAnswer) {
    pAnswer->Start(DescriptorOf<CFTDOvixReqForQuoteField>());
    CFTDOvixReqForQuoteField echo = request;
    if (m_books.count(request.InstrumentID) == 0) {
        pAnswer->Add(&echo);
        pAnswer->Fail(SIM_ERR_UNKNOWN_INSTRUMENT);
        return;
    }
    if (!OwnsInvestor(who, request.InvestorID)) {
        pAnswer->Add(&echo);
        pAnswer->Fail(SIM_ERR_UNKNOWN_INVESTOR);
        return;
    }
    CopyText(echo.ReqForQuoteID, NextId("forquote"));
    CopyText(echo.TradingDay, m_sTradingDay);
    CopyText(echo.ReqForQuoteTime, Now());
    pAnswer->Add(&echo);
    // The empty key makes this a shared topic, not one of the requesting user, so QueryTopic
    // counts it under the empty key too.
    m_pTopics->Publish(SERIES_FOR_QUOTE, "", TID_RtnForQuote,
                       DescriptorOf<CFTDOvixReqForQuoteField>(), &echo);
}

// The investor is the only thing checked; instruments and volumes pass through as sent. The new id
// replaces the local id the user gave, in the answer as well as in the published message.
void CExchange::CombineMargin(const TSimLogin &who,
                              const CFTDOvixInputMarginCombActionField &action,
                              TSimAnswer *pAnswer) {
    pAnswer->Start(DescriptorOf<CFTDOvixInputMarginCombActionField>());
    CFTDOvixInputMarginCombActionField echo = action;
    if (!OwnsInvestor(who, action.InvestorID)) {
        pAnswer->Add(&echo);
        pAnswer->Fail(SIM_ERR_UNKNOWN_INVESTOR);
        return;
    }
    // Accepted and echoed: the simulator keeps no combined positions.
    CopyText(echo.ActionLocalID, NextId("combination"));
    pAnswer->Add(&echo);
    m_pTopics->Publish(SERIES_PRIVATE, who.Key(), TID_RtnMarginCombAction,
                       DescriptorOf<CFTDOvixInputMarginCombActionField>(), &echo);
}
