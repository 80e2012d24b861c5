// The callbacks of the road of an order (connection, login, order, its
// returns, a query, errors), each recorded as one line of text with the
// values a test checks. Callbacks come on the worker thread, the test reads
// on its own.
#pragma once

#include <string>

#include "OvixFtdcTraderApi.h"
#include "eventlines.h"

// Turns callbacks of the trader API into strings and hands them to Add, inherited from
// CEventLines. A line opens with fixed words for its event, and the values follow, separated by
// single spaces, so that a test can compare whole lines. Responses can come without their record,
// which then shows as "-" to keep the later values in place.
class CRecordingSpi : public COvixFtdcTraderCallback, public CEventLines {
public:
    void OnConnectionUp() override { Add("up"); }
    void OnConnectionLost(int nReason) override { Add("lost " + std::to_string(nReason)); }
    void OnPackageStart(int nTopicID, int nSequenceNo) override {
        Add("start " + std::to_string(nTopicID) + " " + std::to_string(nSequenceNo));
    }
    void OnPackageEnd(int nTopicID, int nSequenceNo) override {
        Add("end " + std::to_string(nTopicID) + " " + std::to_string(nSequenceNo));
    }
    void OnRspUserLogin(CFTDOvixRspUserLoginField *pLogin, CFTDOvixRspInfoField *pInfo,
                        int nRequestID, bool bIsLast) override {
        // A null pInfo gives -1, which keeps it apart from an ErrorID of 0: with both pointers
        // null, request 1 and the last flag set, the line is "login - -1 1 last".
        Add(std::string("login ") + (pLogin != nullptr ? pLogin->TradingDay : "-") + " " +
            std::to_string(pInfo != nullptr ? pInfo->ErrorID : -1) + " " +
            std::to_string(nRequestID) + (bIsLast ? " last" : ""));
    }
    void OnRspOrderInsert(CFTDOvixInputOrderField *pOrder, CFTDOvixRspInfoField *pInfo,
                          int nRequestID, bool bIsLast) override {
        Add(std::string("rsp order ") + (pOrder != nullptr ? pOrder->InstrumentID : "-") + " " +
            std::to_string(pInfo != nullptr ? pInfo->ErrorID : -1) + " " +
            std::to_string(nRequestID) + (bIsLast ? " last" : ""));
    }
    // Unlike the responses, this needs a non-null record, as does OnRtnTrade.
    void OnRtnOrder(CFTDOvixOrderField *pOrder) override {
        Add(std::string("rtn order ") + pOrder->OrderSysID);
    }
    void OnRtnTrade(CFTDOvixTradeField *pTrade) override {
        Add(std::string("rtn trade ") + pTrade->TradeID + " " +
            std::to_string(pTrade->TradeVolume));
    }
    void OnRspQryExchange(CFTDOvixRspExchangeField *pExchange, CFTDOvixRspInfoField *,
                          int nRequestID, bool bIsLast) override {
        // The error info is left out, so an empty last answer to request 4 reads "exchange - 4
        // last".
        Add(std::string("exchange ") + (pExchange != nullptr ? pExchange->ExchangeID : "-") + " " +
            std::to_string(nRequestID) + (bIsLast ? " last" : ""));
    }
    // The last flag is dropped, so the line ends with the request number.
    void OnRspError(CFTDOvixRspInfoField *pInfo, int nRequestID, bool) override {
        Add("error " + std::to_string(pInfo != nullptr ? pInfo->ErrorID : -1) + " " +
            std::to_string(nRequestID));
    }
};
