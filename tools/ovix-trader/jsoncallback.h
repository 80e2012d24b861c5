// The operator tool's callback object: prints every callback as one JSON line
// on standard output ({"callback":"OnRtnOrder","record":{...}}) and keeps
// what the command waits for (connection, login, the last answer), writing
// to the stream it was given. The
// callbacks run on the library's worker thread; the command's thread waits
// with Wait, under the same lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>

#include "OvixFtdcTraderApi.h"

class CJsonCallback : public COvixFtdcTraderCallback {
public:
    // What the command has seen so far.
    struct TState {
        bool bConnected = false;
        int nLostReason = -1;  // of the last OnConnectionLost, -1 before any
        int nLostCount = 0;    // OnConnectionLost calls so far
        nlohmann::json login;  // the OnRspUserLogin line of this connection, or null
        bool bDone = false;    // the command's last answer came
        int nErrorID = 0;      // the first non-zero ErrorID among the command's answers
    };
    // What a line is to the command.
    enum class EAnswer { NOT_AN_ANSWER, ANSWER, LAST };
    // Told every line printed after SetAnswerCheck, under the lock.
    typedef std::function<EAnswer(const nlohmann::json &line)> TAnswerCheck;

    explicit CJsonCallback(FILE *pOutput) : m_pOutput(pOutput) {}

    void SetAnswerCheck(TAnswerCheck check);
    // Waits until the predicate holds on the state or the time has passed;
    // whether it holds.
    bool Wait(const std::function<bool(const TState &)> &predicate,
              std::chrono::milliseconds timeout);
    // A copy of the state.
    TState GetState();
    // Prints one line of the tool's own (not a callback) among the callbacks'.
    void Print(const nlohmann::json &line);

    void OnConnectionUp() override;
    void OnConnectionLost(int nReason) override;
    void OnHeartBeatWarning(int nTimeLapse) override;
    void OnPackageStart(int nTopicID, int nSequenceNo) override;
    void OnPackageEnd(int nTopicID, int nSequenceNo) override;
    void OnRspError(CFTDOvixRspInfoField *pRspInfo, int nRequestID, bool bIsLast) override;
    void OnRspUserLogin(CFTDOvixRspUserLoginField *p, CFTDOvixRspInfoField *pInfo, int nId,
                        bool bLast) override;
    void OnRspUserLogout(CFTDOvixRspUserLogoutField *p, CFTDOvixRspInfoField *pInfo, int nId,
                         bool bLast) override;
    void OnRspUserPasswordUpdate(CFTDOvixUserPasswordUpdateField *p, CFTDOvixRspInfoField *pInfo,
                                 int nId, bool bLast) override;
    void OnRspOrderInsert(CFTDOvixInputOrderField *p, CFTDOvixRspInfoField *pInfo, int nId,
                          bool bLast) override;
    void OnRspOrderAction(CFTDOvixOrderActionField *p, CFTDOvixRspInfoField *pInfo, int nId,
                          bool bLast) override;
    void OnRspQuoteInsert(CFTDOvixInputQuoteField *p, CFTDOvixRspInfoField *pInfo, int nId,
                          bool bLast) override;
    void OnRspQuoteAction(CFTDOvixQuoteActionField *p, CFTDOvixRspInfoField *pInfo, int nId,
                          bool bLast) override;
    void OnRspForQuote(CFTDOvixReqForQuoteField *p, CFTDOvixRspInfoField *pInfo, int nId,
                       bool bLast) override;
    void OnRspMarginCombAction(CFTDOvixInputMarginCombActionField *p, CFTDOvixRspInfoField *pInfo,
                               int nId, bool bLast) override;
    void OnRtnFlowMessageCancel(CFTDOvixFlowMessageCancelField *p) override;
    void OnRtnTrade(CFTDOvixTradeField *p) override;
    void OnRtnOrder(CFTDOvixOrderField *p) override;
    void OnErrRtnOrderInsert(CFTDOvixInputOrderField *p, CFTDOvixRspInfoField *pInfo) override;
    void OnErrRtnOrderAction(CFTDOvixOrderActionField *p, CFTDOvixRspInfoField *pInfo) override;
    void OnRtnInstrumentStatus(CFTDOvixInstrumentStatusField *p) override;
    void OnRtnInvestorAccountDeposit(CFTDOvixInvestorAccountDepositResField *p) override;
    void OnRtnQuote(CFTDOvixRtnQuoteField *p) override;
    void OnErrRtnQuoteInsert(CFTDOvixInputQuoteField *p, CFTDOvixRspInfoField *pInfo) override;
    void OnRtnForQuote(CFTDOvixReqForQuoteField *p) override;
    void OnRtnMarginCombinationLeg(CFTDOvixMarginCombinationLegField *p) override;
    void OnRtnMarginCombAction(CFTDOvixInputMarginCombActionField *p) override;
    void OnRspQryOrder(CFTDOvixOrderField *p, CFTDOvixRspInfoField *pInfo, int nId,
                       bool bLast) override;
    void OnRspQryTrade(CFTDOvixTradeField *p, CFTDOvixRspInfoField *pInfo, int nId,
                       bool bLast) override;
    void OnRspQryUserInvestor(CFTDOvixRspUserInvestorField *p, CFTDOvixRspInfoField *pInfo, int nId,
                              bool bLast) override;
    void OnRspQryTradingCode(CFTDOvixRspTradingCodeField *p, CFTDOvixRspInfoField *pInfo, int nId,
                             bool bLast) override;
    void OnRspQryInvestorAccount(CFTDOvixRspInvestorAccountField *p, CFTDOvixRspInfoField *pInfo,
                                 int nId, bool bLast) override;
    void OnRspQryInstrument(CFTDOvixRspInstrumentField *p, CFTDOvixRspInfoField *pInfo, int nId,
                            bool bLast) override;
    void OnRspQryExchange(CFTDOvixRspExchangeField *p, CFTDOvixRspInfoField *pInfo, int nId,
                          bool bLast) override;
    void OnRspQryInvestorPosition(CFTDOvixRspInvestorPositionField *p, CFTDOvixRspInfoField *pInfo,
                                  int nId, bool bLast) override;
    void OnRspSubscribeTopic(CFTDOvixDisseminationField *p, CFTDOvixRspInfoField *pInfo, int nId,
                             bool bLast) override;
    void OnRspQryComplianceParam(CFTDOvixRspComplianceParamField *p, CFTDOvixRspInfoField *pInfo,
                                 int nId, bool bLast) override;
    void OnRspQryTopic(CFTDOvixDisseminationField *p, CFTDOvixRspInfoField *pInfo, int nId,
                       bool bLast) override;
    void OnRspQryInvestorFee(CFTDOvixInvestorFeeField *p, CFTDOvixRspInfoField *pInfo, int nId,
                             bool bLast) override;
    void OnRspQryInvestorMargin(CFTDOvixInvestorMarginField *p, CFTDOvixRspInfoField *pInfo,
                                int nId, bool bLast) override;
    void OnRspQryInvestorCombPosition(CFTDOvixRspInvestorCombPositionField *p,
                                      CFTDOvixRspInfoField *pInfo, int nId, bool bLast) override;
    void OnRspQryInvestorLegPosition(CFTDOvixRspInvestorLegPositionField *p,
                                     CFTDOvixRspInfoField *pInfo, int nId, bool bLast) override;
    void OnRspQryExchangeRate(CFTDOvixRspExchangeRateField *p, CFTDOvixRspInfoField *pInfo, int nId,
                              bool bLast) override;

private:
    // Prints the line, then updates the state with it and wakes the waiter.
    void Emit(const nlohmann::json &line);
    void Response(const char *pszName, nlohmann::json record, const CFTDOvixRspInfoField *pInfo,
                  int nRequestID, bool bIsLast);
    void Return(const char *pszName, nlohmann::json record);
    void ErrorReturn(const char *pszName, nlohmann::json record, const CFTDOvixRspInfoField *pInfo);

    FILE *m_pOutput;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    TState m_state;
    TAnswerCheck m_answerCheck;
};
