// Queries, answered from the exchange's state: a user sees the investors it
// trades for and nothing else. An empty text in a query matches everything.
#include <cstring>

#include "exchange.h"
#include "ftdcprotocol/ftdfields.h"
#include "ftdcprotocol/ftdpackagedefines.h"
#include "siminstrument.h"
#include "simtext.h"
#include "topicbook.h"

namespace {

// The comparison is exact and covers the whole text, with no prefix or wildcard match: a wanted
// "ab" does not match "abc". pszWanted must be terminated text and not null, because its first
// character is read at once.
bool Matches(const char *pszWanted, const std::string &sValue) {
    return pszWanted[0] == '\0' || sValue == pszWanted;
}

// TRecord must be a plain record that may be overwritten bytewise. Members a caller does not set
// afterwards go out as 0 or as empty text, and the callers count on that.
template <class TRecord>
TRecord Zeroed() {
    TRecord record;
    std::memset(&record, 0, sizeof(record));
    return record;
}

// Nothing checks the type here: the caller must know from the request id which record pRecord
// points to. The reference lies in the caller's memory, so it is good no longer than that record,
// and a null pointer is not allowed.
template <class TQuery>
const TQuery &As(const void *pRecord) {
    return *static_cast<const TQuery *>(pRecord);
}

// A fee or margin rate record: both carry these members.
template <class TRecord>
TRecord RateOf(const std::string &sBroker, const std::string &sInvestor,
               const TSimInstrument &instrument) {
    // The client id is the investor id itself. The rates stay 0 here, so a caller that has a real
    // rate must fill it in before it adds the record.
    auto r = Zeroed<TRecord>();
    CopyText(r.BrokerID, sBroker);
    CopyText(r.ClientID, sInvestor);
    CopyText(r.ExchangeID, instrument.sExchange);
    CopyText(r.InstrumentID, instrument.sId);
    CopyText(r.ProductID, instrument.sProduct);
    return r;
}

}  // namespace

// The request id alone decides how pRecord is read, so each case must name the record type that
// belongs to its id. Each branch starts the answer before anything is added or failed, and a query
// that matches nothing ends as a started answer without records, not as an error.
void CExchange::Query(const TSimLogin &who, unsigned int nTid, const void *pRecord,
                      TSimAnswer *pAnswer) {
    switch (nTid) {
        case TID_ReqQryOrder:
            QueryOrders(who, As<CFTDOvixQryOrderField>(pRecord), pAnswer);
            break;
        case TID_ReqQryTrade:
            QueryTrades(who, As<CFTDOvixQryTradeField>(pRecord), pAnswer);
            break;
        // The record of this query is not read: the answer depends on the login alone.
        case TID_ReqQryUserInvestor:
            QueryUserInvestors(who, pAnswer);
            break;
        case TID_ReqQryTradingCode:
            QueryTradingCodes(who, As<CFTDOvixQryTradingCodeField>(pRecord), pAnswer);
            break;
        case TID_ReqQryInvestorAccount:
            QueryAccounts(who, As<CFTDOvixQryInvestorAccountField>(pRecord), pAnswer);
            break;
        case TID_ReqQryInstrument:
            QueryInstruments(As<CFTDOvixQryInstrumentField>(pRecord), pAnswer);
            break;
        case TID_ReqQryExchange:
            QueryExchanges(As<CFTDOvixQryExchangeField>(pRecord), pAnswer);
            break;
        case TID_ReqQryInvestorPosition:
            QueryPositions(who, As<CFTDOvixQryInvestorPositionField>(pRecord), pAnswer);
            break;
        case TID_ReqQryTopic:
            QueryTopic(who, As<CFTDOvixDisseminationField>(pRecord), pAnswer);
            break;
        case TID_ReqQryUser:
            QueryUsers(who, As<CFTDOvixQryUserField>(pRecord), pAnswer);
            break;
        // The margin query is read through the fee query's type. That works only while both
        // records keep the same layout, so a member added, moved or resized in one needs the same
        // change in the other.
        case TID_ReqQryInvestorFee:
        case TID_ReqQryInvestorMargin:
            // Both queries carry the same members: broker, user, investor,
            // exchange, instrument.
            QueryRates(who, nTid == TID_ReqQryInvestorFee, As<CFTDOvixQryInvestorFeeField>(pRecord),
                       pAnswer);
            break;
        case TID_ReqQryInvestorLegPosition:
            QueryLegPositions(who, As<CFTDOvixQryInvestorLegPositionField>(pRecord), pAnswer);
            break;
        case TID_ReqQryComplianceParam:
            // No compliance limits are simulated: the answer is empty.
            pAnswer->Start(DescriptorOf<CFTDOvixRspComplianceParamField>());
            break;
        case TID_ReqQryInvestorCombPosition:
            // Combinations are echoed, not kept: no combined positions.
            pAnswer->Start(DescriptorOf<CFTDOvixRspInvestorCombPositionField>());
            break;
        case TID_ReqQryExchangeRate:
            // One currency: no cross rates.
            pAnswer->Start(DescriptorOf<CFTDOvixRspExchangeRateField>());
            break;
        // An unknown id has no record type to announce, so the answer starts with a null
        // descriptor and carries only the error.
        default:
            pAnswer->Start(nullptr);
            pAnswer->Fail(SIM_ERR_UNSUPPORTED);
            break;
    }
}

// The orders are not tested for their status, so whatever m_orders holds for the user's investors
// is reported, whether it still works in the book or not.
void CExchange::QueryOrders(const TSimLogin &who, const CFTDOvixQryOrderField &q,
                            TSimAnswer *pAnswer) const {
    pAnswer->Start(DescriptorOf<CFTDOvixOrderField>());
    for (const TSimOrder &order : m_orders) {
        const CFTDOvixOrderField &r = order.record;
        // OwnsInvestor is given the investor's id but not the record's broker. The separate broker
        // test keeps out an investor with the same id at another broker. The query's own filters
        // come on top and can only narrow the result.
        if (OwnsInvestor(who, r.InvestorID) && who.sBroker == r.BrokerID &&
            Matches(q.InvestorID, r.InvestorID) && Matches(q.ExchangeID, r.ExchangeID) &&
            Matches(q.OrderSysID, r.OrderSysID) && Matches(q.InstrumentID, r.InstrumentID)) {
            pAnswer->Add(&r);
        }
    }
}

// Works like QueryOrders, with the trade id in place of the order id: login first, then the
// query's filters, all of which must hold together.
void CExchange::QueryTrades(const TSimLogin &who, const CFTDOvixQryTradeField &q,
                            TSimAnswer *pAnswer) const {
    pAnswer->Start(DescriptorOf<CFTDOvixTradeField>());
    for (const CFTDOvixTradeField &trade : m_trades) {
        if (OwnsInvestor(who, trade.InvestorID) && who.sBroker == trade.BrokerID &&
            Matches(q.InvestorID, trade.InvestorID) && Matches(q.ExchangeID, trade.ExchangeID) &&
            Matches(q.TradeID, trade.TradeID) && Matches(q.InstrumentID, trade.InstrumentID)) {
            pAnswer->Add(&trade);
        }
    }
}

// The login must belong to a user that m_users knows, because the result of Find is dereferenced
// at once. The same holds for the trading code, account and rate queries.
void CExchange::QueryUserInvestors(const TSimLogin &who, TSimAnswer *pAnswer) const {
    pAnswer->Start(DescriptorOf<CFTDOvixRspUserInvestorField>());
    for (const std::string &sInvestor : m_users.Find(who.sBroker, who.sUser)->investors) {
        auto r = Zeroed<CFTDOvixRspUserInvestorField>();
        CopyText(r.BrokerID, who.sBroker);
        CopyText(r.UserID, who.sUser);
        CopyText(r.InvestorID, sInvestor);
        pAnswer->Add(&r);
    }
}

// The answer is the product of the user's investors and the configured exchanges: with an empty
// query, 2 investors and 3 exchanges give 6 records. Naming one exchange leaves 2 of them, one for
// each investor.
void CExchange::QueryTradingCodes(const TSimLogin &who, const CFTDOvixQryTradingCodeField &q,
                                  TSimAnswer *pAnswer) const {
    pAnswer->Start(DescriptorOf<CFTDOvixRspTradingCodeField>());
    for (const std::string &sInvestor : m_users.Find(who.sBroker, who.sUser)->investors) {
        for (const TSimExchange &exchange : m_config.exchanges) {
            if (!Matches(q.InvestorID, sInvestor) || !Matches(q.ExchangeID, exchange.sId)) {
                continue;
            }
            auto r = Zeroed<CFTDOvixRspTradingCodeField>();
            CopyText(r.BrokerID, who.sBroker);
            CopyText(r.ExchangeID, exchange.sId);
            CopyText(r.InvestorID, sInvestor);
            // The investor id serves as the client id on every exchange, as it does in the
            // position and rate records.
            CopyText(r.ClientID, sInvestor);
            r.ClientRight = '1';
            r.IsActive = '1';
            pAnswer->Add(&r);
        }
    }
}

// The loop runs over the user's own investors, so a query that names someone else's investor gets
// an empty answer rather than an error.
void CExchange::QueryAccounts(const TSimLogin &who, const CFTDOvixQryInvestorAccountField &q,
                              TSimAnswer *pAnswer) const {
    pAnswer->Start(DescriptorOf<CFTDOvixRspInvestorAccountField>());
    for (const std::string &sInvestor : m_users.Find(who.sBroker, who.sUser)->investors) {
        const TSimAccount *pAccount = m_ledger.FindAccount(who.sBroker, sInvestor);
        // An investor may be assigned to the user without having an account in the ledger. It is
        // left out, not reported with zeros.
        if (pAccount == nullptr || !Matches(q.InvestorID, sInvestor)) {
            continue;
        }
        auto r = Zeroed<CFTDOvixRspInvestorAccountField>();
        CopyText(r.BrokerID, who.sBroker);
        CopyText(r.InvestorID, sInvestor);
        CopyText(r.AccountID, pAccount->sAccount);
        r.PreBalance = pAccount->dPreBalance;
        r.Deposit = pAccount->dDeposit;
        r.Withdraw = pAccount->dWithdraw;
        r.FrozenMargin = pAccount->dFrozenMargin;
        r.CloseProfit = pAccount->dCloseProfit;
        r.Available = pAccount->Available();
        r.Margin = pAccount->dMargin;
        r.DynamicRights = pAccount->Balance();
        // The net movement of the day, negative when more went out than came in: a deposit of 500
        // and a withdrawal of 800 give -300.
        r.TodayInOut = pAccount->dDeposit - pAccount->dWithdraw;
        // The share of the balance that is tied up as margin: margin 2,000 on a balance of 10,000
        // gives 0.2. With a balance of 0 or less the quotient would divide by zero or turn
        // negative, so 0 is reported instead.
        r.Risk = pAccount->Balance() > 0 ? pAccount->dMargin / pAccount->Balance() : 0;
        pAnswer->Add(&r);
    }
}

// No login is taken, since instruments are not tied to investors and the same query gets the same
// answer for everyone. The list comes from the books, so an instrument shows up here only if it
// has a book.
void CExchange::QueryInstruments(const CFTDOvixQryInstrumentField &q, TSimAnswer *pAnswer) const {
    pAnswer->Start(DescriptorOf<CFTDOvixRspInstrumentField>());
    for (const auto &entry : m_books) {
        const TSimInstrument &i = entry.second->config;
        if (Matches(q.ExchangeID, i.sExchange) && Matches(q.ProductID, i.sProduct) &&
            Matches(q.InstrumentID, i.sId)) {
            // Unlike the other records this one is not zeroed here, so its content rests entirely
            // on what DescribeInstrument writes.
            CFTDOvixRspInstrumentField r;
            DescribeInstrument(i, &r);
            pAnswer->Add(&r);
        }
    }
}

// Takes no login either: the exchanges come from the configuration and are the same for all users.
void CExchange::QueryExchanges(const CFTDOvixQryExchangeField &q, TSimAnswer *pAnswer) const {
    pAnswer->Start(DescriptorOf<CFTDOvixRspExchangeField>());
    for (const TSimExchange &exchange : m_config.exchanges) {
        if (Matches(q.ExchangeID, exchange.sId)) {
            auto r = Zeroed<CFTDOvixRspExchangeField>();
            CopyText(r.ExchangeID, exchange.sId);
            CopyText(r.ExchangeName, exchange.sName);
            pAnswer->Add(&r);
        }
    }
}

// Decides for both position queries whether a position is shown. Null means leave it out;
// otherwise the caller gets the position's instrument and takes the exchange id from it.
const TSimInstrument *CExchange::ShownPosition(const TSimLogin &who, const TSimPosition &p,
                                               const char *pszInvestor, const char *pszInstrument,
                                               const char *pszExchange) const {
    const TSimInstrument *pInstrument = FindInstrument(p.sInstrument);
    // The instrument is dereferenced in the last test only, after the login and the other filters
    // have let the position through. From there on the position's instrument must be a known one.
    if (p.sBroker != who.sBroker || !OwnsInvestor(who, p.sInvestor) ||
        !Matches(pszInvestor, p.sInvestor) || !Matches(pszInstrument, p.sInstrument) ||
        !Matches(pszExchange, pInstrument->sExchange)) {
        return nullptr;
    }
    return pInstrument;
}

// The number of lots is not tested, so a position that was closed down to 0 lots is still reported
// as long as the ledger lists it.
void CExchange::QueryPositions(const TSimLogin &who, const CFTDOvixQryInvestorPositionField &q,
                               TSimAnswer *pAnswer) const {
    pAnswer->Start(DescriptorOf<CFTDOvixRspInvestorPositionField>());
    for (const TSimPosition &p : m_ledger.GetPositions()) {
        const TSimInstrument *pInstrument =
            ShownPosition(who, p, q.InvestorID, q.InstrumentID, q.ExchangeID);
        if (pInstrument == nullptr) {
            continue;
        }
        auto r = Zeroed<CFTDOvixRspInvestorPositionField>();
        CopyText(r.InvestorID, p.sInvestor);
        CopyText(r.BrokerID, p.sBroker);
        CopyText(r.ExchangeID, pInstrument->sExchange);
        CopyText(r.ClientID, p.sInvestor);
        CopyText(r.InstrumentID, p.sInstrument);
        r.Direction = p.chDirection;
        r.HedgeFlag = p.chHedge;
        r.UsedMargin = p.dMargin;
        // The total includes yesterday's lots, and the cost is likewise the cost of both. Position
        // 5 with YdPosition 3 means 3 lots from yesterday and 2 from today, not 8 lots.
        r.Position = p.nPosition;
        r.PositionCost = p.dCost;
        r.YdPosition = p.nYdPosition;
        r.YdPositionCost = p.dYdCost;
        r.FrozenClosing = p.nFrozenClosing;
        CopyText(r.LastTradeID, p.sLastTradeId);
        pAnswer->Add(&r);
    }
}

// Each ledger position gives a record of its own, and the two directions are not merged. An
// investor who is long 3 and short 2 in one instrument gets two records, one with 3 long and 0
// short, the other with 0 long and 2 short.
void CExchange::QueryLegPositions(const TSimLogin &who,
                                  const CFTDOvixQryInvestorLegPositionField &q,
                                  TSimAnswer *pAnswer) const {
    pAnswer->Start(DescriptorOf<CFTDOvixRspInvestorLegPositionField>());
    for (const TSimPosition &p : m_ledger.GetPositions()) {
        const TSimInstrument *pInstrument =
            ShownPosition(who, p, q.InvestorID, q.LegInstrumentID, q.ExchangeID);
        if (pInstrument == nullptr) {
            continue;
        }
        auto r = Zeroed<CFTDOvixRspInvestorLegPositionField>();
        CopyText(r.BrokerID, p.sBroker);
        CopyText(r.ExchangeID, pInstrument->sExchange);
        CopyText(r.InvestorID, p.sInvestor);
        CopyText(r.ClientID, p.sInvestor);
        CopyText(r.InstrumentID, p.sInstrument);
        r.HedgeFlag = p.chHedge;
        // Only one side is filled; the other keeps the zeros from Zeroed, which is what tells the
        // reader the record's direction.
        if (p.chDirection == SIM_LONG) {
            r.LongPosition = p.nPosition;
            r.LongMargin = p.dMargin;
        } else {
            r.ShortPosition = p.nPosition;
            r.ShortMargin = p.dMargin;
        }
        pAnswer->Add(&r);
    }
}

// Tells the user how many messages a series holds, by sending the query back with the count in
// SequenceNo. A series that is none of the four gets an empty answer and no error.
void CExchange::QueryTopic(const TSimLogin &who, const CFTDOvixDisseminationField &q,
                           TSimAnswer *pAnswer) const {
    pAnswer->Start(DescriptorOf<CFTDOvixDisseminationField>());
    const uint16_t wSeries = static_cast<uint16_t>(q.SequenceSeries);
    if (wSeries == SERIES_PRIVATE || wSeries == SERIES_USER || wSeries == SERIES_PUBLIC ||
        wSeries == SERIES_FOR_QUOTE) {
        // Private and user series are kept per login, so their count needs the login's key. The
        // other two are shared and counted under the empty key, the one RequestQuote publishes
        // under; another key would count a different topic.
        const bool bPerUser = wSeries == SERIES_PRIVATE || wSeries == SERIES_USER;
        // The auto drops the reference and the const, so r is a copy and the query itself stays
        // unchanged.
        auto r = q;
        r.SequenceNo = m_pTopics->GetCount(wSeries, bPerUser ? who.Key() : "");
        pAnswer->Add(&r);
    }
}

// Lists the users of the login's own broker whose ids lie between the two given ids, both ends
// included; an empty end leaves that side open. Ids compare as text, so "10" sorts before "9".
// With users u1 to u5, a start of u2 and an end of u4 give u2, u3 and u4.
void CExchange::QueryUsers(const TSimLogin &who, const CFTDOvixQryUserField &q,
                           TSimAnswer *pAnswer) const {
    pAnswer->Start(DescriptorOf<CFTDOvixUserField>());
    for (const TSimUser &user : m_users.GetUsers()) {
        if (user.sBroker != who.sBroker || (q.StartUserID[0] != '\0' && user.sId < q.StartUserID) ||
            (q.EndUserID[0] != '\0' && user.sId > q.EndUserID)) {
            continue;
        }
        auto r = Zeroed<CFTDOvixUserField>();  // the password stays empty
        CopyText(r.BrokerID, user.sBroker);
        CopyText(r.UserID, user.sId);
        CopyText(r.UserName, user.sId);
        r.IsActive = '1';
        pAnswer->Add(&r);
    }
}

// Gives one record for each pair of an own investor and an instrument with a book: 2 investors and
// 50 instruments make 100 records when the query is empty. bFee picks the record type.
void CExchange::QueryRates(const TSimLogin &who, bool bFee, const CFTDOvixQryInvestorFeeField &q,
                           TSimAnswer *pAnswer) const {
    // The descriptor must be that of the type added in the loop below, so both places branch on
    // the same flag and have to change together.
    if (bFee) {
        pAnswer->Start(DescriptorOf<CFTDOvixInvestorFeeField>());
    } else {
        pAnswer->Start(DescriptorOf<CFTDOvixInvestorMarginField>());
    }
    for (const std::string &sInvestor : m_users.Find(who.sBroker, who.sUser)->investors) {
        for (const auto &entry : m_books) {
            const TSimInstrument &i = entry.second->config;
            if (!Matches(q.InvestorID, sInvestor) || !Matches(q.ExchangeID, i.sExchange) ||
                !Matches(q.InstrumentID, i.sId)) {
                continue;
            }
            if (bFee) {
                // No fees are charged.
                const auto r = RateOf<CFTDOvixInvestorFeeField>(who.sBroker, sInvestor, i);
                pAnswer->Add(&r);
            } else {
                auto r = RateOf<CFTDOvixInvestorMarginField>(who.sBroker, sInvestor, i);
                // One ratio per instrument serves both directions and all investors, and it is the
                // ratio the ledger uses when it books margin.
                r.LongMarginRate = r.ShortMarginRate = i.dMarginRatio;
                pAnswer->Add(&r);
            }
        }
    }
}
