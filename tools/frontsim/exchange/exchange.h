// The simulated exchange and broker: checks logins, validates and matches
// orders and quotes (one order book per instrument), answers queries and
// publishes returns on the topics. Its parts: the users (simusers.h), the
// ledger of accounts and positions, which alone changes money and positions
// (ledger.h), the day's orders (dayorders.h) and the matcher (matcher.h); the
// order side (exchangeorder.cpp), quotes, queries, the day, the market maker
// and market data each have their file. It works on the protocol's records
// and knows no sockets: the front server hands it decoded requests and sends
// what it answers. Single-threaded: the simulator's thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "OvixFtdcUserApiStruct.h"
#include "chunkedsequence.h"
#include "dayorders.h"
#include "ledger.h"
#include "marketdata.h"
#include "matcher.h"
#include "simanswer.h"
#include "simconfig.h"
#include "simerrors.h"
#include "simstate.h"
#include "simusers.h"

class CFieldDescriptor;
class CSimStore;
class CTopicBook;

class CExchange {
public:
    // pStore may be null (state in memory only); the topics are not owned.
    CExchange(const TSimConfig &config, CSimStore *pStore, CTopicBook *pTopics);
    ~CExchange();

    // Loads the state of the trading day from the store, or starts it from
    // the configuration (a new day carries positions and balances over).
    // False with a message for a day before the store's latest that it does
    // not hold, and for a store that holds lots or resting orders of an
    // instrument the configuration does not list.
    bool Start(const std::string &sTradingDay, std::string *pError);
    const std::string &GetTradingDay() const { return m_sTradingDay; }
    // Whether sTradingDay may follow as a new day: only a day after the
    // current one and after the store's latest, whose ids would otherwise be
    // given again. False with the reason.
    bool MayStartNewDay(const std::string &sTradingDay, std::string *pWhy);
    // Starts a new trading day: resting orders expire, today's positions
    // become yesterday's, topics start again.
    void NewTradingDay(const std::string &sTradingDay);

    // Writes what changed and the id counters, and ends the store's open
    // transaction: what was answered before is then kept.
    void Commit();

    // 0 when the user may log in, else the error id.
    int CheckLogin(const CFTDOvixReqUserLoginField &login) const;
    void FillLogin(const TSimLogin &who, CFTDOvixRspUserLoginField *pLogin);
    void ChangePassword(const TSimLogin &who, const CFTDOvixUserPasswordUpdateField &update,
                        TSimAnswer *pAnswer);

    void InsertOrder(const TSimLogin &who, const CFTDOvixInputOrderField &input,
                     TSimAnswer *pAnswer);
    void ActOnOrder(const TSimLogin &who, const CFTDOvixOrderActionField &action,
                    TSimAnswer *pAnswer);
    void InsertQuote(const TSimLogin &who, const CFTDOvixInputQuoteField &input,
                     TSimAnswer *pAnswer);
    void ActOnQuote(const TSimLogin &who, const CFTDOvixQuoteActionField &action,
                    TSimAnswer *pAnswer);
    void RequestQuote(const TSimLogin &who, const CFTDOvixReqForQuoteField &request,
                      TSimAnswer *pAnswer);
    void CombineMargin(const TSimLogin &who, const CFTDOvixInputMarginCombActionField &action,
                       TSimAnswer *pAnswer);
    // Answers a query request (TID and its first field's bytes as a record).
    void Query(const TSimLogin &who, unsigned int nTid, const void *pRecord, TSimAnswer *pAnswer);

    // Admin: halts or resumes an instrument (published on the public topic);
    // false for an unknown instrument.
    bool SetInstrumentTrading(const std::string &sInstrument, bool bTrading);
    // Admin: a deposit (amount > 0) or withdrawal (< 0), returned to the
    // investor's users; false for an unknown investor or too little available.
    bool Deposit(const std::string &sBroker, const std::string &sInvestor, double dAmount);

    // The market maker: a participant of no configured broker that keeps
    // bids and asks of nVolume lots on nLevels ticks around each trading
    // instrument's reference price. Enabling it cancels what it left resting.
    void EnableMarketMaker(unsigned int nSeed, int nVolume, int nLevels);
    // Moves every reference price by up to a tick (within the limits) and
    // replaces the market maker's orders around it.
    void MakeMarket();

    // Market data: when on, every change of an instrument's book top (five
    // levels a side) or trading publishes one update on the public topic,
    // at most one per instrument for each order, action, quote or move of
    // the market maker. Turning it on publishes every instrument's state.
    void SetMarketData(bool bOn);
    bool IsMarketDataOn() const { return m_pMarketData != nullptr; }

    const COrderBook *GetBook(const std::string &sInstrument) const;
    const TSimInstrument *FindInstrument(const std::string &sInstrument) const;

    // Read-only views of the state, for the admin dashboard.
    const TSimConfig &GetConfig() const { return m_config; }
    const CSimDayOrders &GetOrders() const { return m_orders; }
    const CChunkedSequence<CFTDOvixTradeField, 4096> &GetTrades() const { return m_trades; }
    // The day's trading of an instrument; null for an unknown one.
    const TInstrumentTrading *GetTrading(const std::string &sInstrument) const {
        auto it = m_books.find(sInstrument);
        return it == m_books.end() ? nullptr : &it->second->trading;
    }
    // The price the market maker quotes around, else the configured one.
    double GetReferencePrice(const std::string &sInstrument) const;
    // Cancels what the market maker has resting; MakeMarket then does nothing.
    void DisableMarketMaker();

private:
    struct TInstrumentBook {
        TSimInstrument config;
        COrderBook book;
        std::unordered_map<uint64_t, size_t> restingOrders;  // book id -> position in m_orders
        TInstrumentTrading trading;
        bool bMarketDataDue = false;  // changed since its last market data update
    };

    // The steps of Start: whether the day may start, the day loaded from the
    // store, its positions, one of its orders and the id counters restored;
    // else the accounts and positions carried over from the store's latest
    // day, or started from the configuration. A position that holds lots or
    // a resting order of an instrument the configuration does not list is
    // not loaded but described in *pUnlisted (the first one), which ends
    // the start.
    bool MayStartAt(const std::string &sTradingDay, std::string *pError);
    bool LoadDay(const std::string &sDay, std::string *pUnlisted);
    void LoadPositions(const std::string &sDay, std::string *pUnlisted);
    void RestoreOrder(const TSimOrder &loaded, std::string *pUnlisted);
    void LoadCounters(const std::string &sDay);
    bool LoadPreviousDay(const std::string &sTradingDay, std::string *pUnlisted);
    void StartFromConfiguration();
    // The answers to the queries, one each (Query picks it by TID).
    void QueryOrders(const TSimLogin &who, const CFTDOvixQryOrderField &q,
                     TSimAnswer *pAnswer) const;
    void QueryTrades(const TSimLogin &who, const CFTDOvixQryTradeField &q,
                     TSimAnswer *pAnswer) const;
    void QueryUserInvestors(const TSimLogin &who, TSimAnswer *pAnswer) const;
    void QueryTradingCodes(const TSimLogin &who, const CFTDOvixQryTradingCodeField &q,
                           TSimAnswer *pAnswer) const;
    void QueryAccounts(const TSimLogin &who, const CFTDOvixQryInvestorAccountField &q,
                       TSimAnswer *pAnswer) const;
    void QueryInstruments(const CFTDOvixQryInstrumentField &q, TSimAnswer *pAnswer) const;
    void QueryExchanges(const CFTDOvixQryExchangeField &q, TSimAnswer *pAnswer) const;
    // The instrument of a position the query shows to the user, else null.
    const TSimInstrument *ShownPosition(const TSimLogin &who, const TSimPosition &p,
                                        const char *pszInvestor, const char *pszInstrument,
                                        const char *pszExchange) const;
    void QueryPositions(const TSimLogin &who, const CFTDOvixQryInvestorPositionField &q,
                        TSimAnswer *pAnswer) const;
    void QueryLegPositions(const TSimLogin &who, const CFTDOvixQryInvestorLegPositionField &q,
                           TSimAnswer *pAnswer) const;
    void QueryTopic(const TSimLogin &who, const CFTDOvixDisseminationField &q,
                    TSimAnswer *pAnswer) const;
    void QueryUsers(const TSimLogin &who, const CFTDOvixQryUserField &q, TSimAnswer *pAnswer) const;
    // The fee (bFee) or margin rates of the user's investors.
    void QueryRates(const TSimLogin &who, bool bFee, const CFTDOvixQryInvestorFeeField &q,
                    TSimAnswer *pAnswer) const;
    bool OwnsInvestor(const TSimLogin &who, const std::string &sInvestor) const;
    int Validate(const TSimLogin &who, const CFTDOvixInputOrderField &input,
                 TInstrumentBook **ppBook, double *pFrozenPerLot);
    // Accepts a validated order: state, acceptance return, matching.
    TSimOrder &Accept(const TSimLogin &who, const CFTDOvixInputOrderField &input,
                      TInstrumentBook &book, double dFrozenPerLot);
    void Match(TSimOrder &order, TInstrumentBook &book, const TMatchOrder &incoming);
    // Applies the fills in m_fills and the result to the incoming order.
    void Settle(TSimOrder &order, TInstrumentBook &book, const TMatchResult &result);
    TMatchOrder MatchTermsOf(const TSimOrder &order, const TSimInstrument &instrument) const;
    void ApplyFill(TSimOrder &order, TInstrumentBook &book, double dPrice, int nVolume,
                   const std::string &sTradeId);
    // A modify's new terms checked, and what the order holds frozen moved to
    // them; SIM_OK or the error, with nothing changed.
    int PrepareModify(TSimOrder &order, const TSimInstrument &instrument,
                      const CFTDOvixOrderActionField &action, double *pNewPrice,
                      int *pNewRemaining);
    // A prepared modify: the order trades or rests at its new terms.
    void Modify(TSimOrder &order, TInstrumentBook &book, double dNewPrice, int nNewRemaining);
    void CancelOrder(TSimOrder &order, TInstrumentBook &book, const std::string &sUser);
    // The market maker's orders are returned to no one.
    static bool IsMakers(const CFTDOvixOrderField &order);
    // An immediate-or-cancel or market order: it is reported once, when it
    // is done (its trades first, then all traded or cancelled).
    static bool NeverRests(const CFTDOvixOrderField &order);
    TSimOrder *FindOrder(const TSimLogin &who, const CFTDOvixOrderActionField &action);
    void PublishOrder(const TSimOrder &order);
    // A refused request: its record answered with the error, and the error
    // return nErrorTid with the same record on the user's private topic.
    void Refuse(const TSimLogin &who, unsigned int nErrorTid, const CFieldDescriptor *pType,
                const void *pRecord, int nErrorId, TSimAnswer *pAnswer);
    // An order changed: it is written to the store at the next commit, once
    // however often it changed meanwhile, with the ledger's changes.
    void SaveOrder(const TSimOrder &order);
    void WriteChanges();
    void PublishToInvestorUsers(const std::string &sBroker, const std::string &sInvestor,
                                unsigned int nTid, const CFieldDescriptor *pType,
                                const void *pRecord);
    void PublishStatus(const TInstrumentBook &book);
    // The book or trading of an instrument changed: with market data on, an
    // update is due at the end of the operation, which PublishMarketData sends.
    void MarketDataChanged(TInstrumentBook &book) {
        if (m_pMarketData != nullptr && !book.bMarketDataDue) {
            book.bMarketDataDue = true;
            m_marketDataDue.push_back(&book);
        }
    }
    void PublishMarketData();
    // The day's trading of every instrument again from the trades and
    // positions (after a load or on a new day).
    void CountTrading();
    std::string NextId(const char *pszCounter);
    int64_t Ticks(const TSimInstrument &instrument, double dPrice) const;
    // The local time of day, HH:MM:SS (formatted once a second), and the
    // millisecond within the second.
    const std::string &Now(int *pMillisecond = nullptr);

    TSimConfig m_config;
    CSimStore *m_pStore;
    CTopicBook *m_pTopics;
    std::string m_sTradingDay;
    std::map<std::string, std::unique_ptr<TInstrumentBook>> m_books;
    CSimUsers m_users;
    CSimLedger m_ledger;
    CSimDayOrders m_orders;
    CChunkedSequence<CFTDOvixTradeField, 4096> m_trades;    // about 1 MB to a chunk
    std::map<std::string, uint64_t> m_counters;             // id counters of the day
    std::map<std::string, CFTDOvixRtnQuoteField> m_quotes;  // QuoteSysID -> quote
    bool m_bMarketMaker = false;
    std::mt19937 m_random;
    int m_nMakerVolume = 0;
    int m_nMakerLevels = 0;
    std::map<std::string, int64_t> m_referenceTicks;           // by instrument
    std::map<std::string, std::vector<size_t>> m_makerOrders;  // by instrument
    std::vector<TMatchFill> m_fills;
    std::string m_sNow;
    unsigned int m_nNowSeconds = 0;
    std::vector<size_t> m_changedOrders;             // positions in m_orders, repeats included
    std::unique_ptr<CMarketDataFeed> m_pMarketData;  // null: market data off
    std::vector<TInstrumentBook *> m_marketDataDue;
};
