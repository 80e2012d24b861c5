// The concrete trader API object: forwards every operation of the exported
// class to the engine, and narrows the engine's 49 callbacks to the
// application's 43 (the forced exits, the user query and market data are
// received and dropped). The application's callback pointer is written on its
// own thread and read on the worker thread, so it is atomic.
#pragma once

#include <atomic>

#include "OvixFtdcTraderApi.h"
#include "ovixuserapi/traderapiengine.h"
#include "ovixuserapi/userapicallback.h"

// Sits between two interfaces: application calls enter through COvixFtdcTraderApi and go to
// m_pEngine under NoThrow, while engine callbacks enter through CUserApiCallback and go to m_pSpi
// through Forward. The object keeps no trading state, only those two pointers. Constructor and
// destructor are private, so its life runs from Create to Release. An engine callback without an
// override here keeps the base class version and does not reach the application, so a new one
// needs its own Forward line.
class CTraderApiFacade : public COvixFtdcTraderApi, public CUserApiCallback {
public:
    // The facade over a new engine on the flow path; null when the engine
    // cannot be made (the reason is on standard error) or memory runs out.
    static CTraderApiFacade *Create(const char *pszFlowPath);

    // Every operation of the exported class runs through NoThrow: no
    // exception leaves the library, and an operation ended by one (memory
    // ran out) returns -1, 1 for Join, or an empty trading day.
    void Release() override;
    // Takes the next number from the process-wide counter before calling the engine: the first
    // call passes 39901, the second 39902, even when they come from different API objects. The
    // number is used up even if the engine call then throws.
    void Init() override;
    // No lock is held at this level while the engine's Join runs, so callbacks can still pass
    // through Forward on the worker thread in the meantime.
    int Join() override {
        return NoThrow(1, [&] { return m_pEngine->Join(); });
    }
    // The literal decays to const char *, which fixes the return type of NoThrow. It has static
    // storage, so the fallback pointer stays valid for the caller; the normal result is the
    // engine's own pointer, handed on without a copy.
    const char *GetTradingDay() override {
        return NoThrow("", [&] { return m_pEngine->GetTradingDay(); });
    }
    // The text goes to the engine as it came, with no check or copy at this level. The exported
    // signature returns nothing, so an exception leaves the caller no sign.
    void AddFront(char *pszAddress) override {
        NoThrow([&] { m_pEngine->AddFront(pszAddress); });
    }
    // Takes the same parameter as AddFront, so the compiler would not notice if the two were
    // forwarded to each other's engine method.
    void AddNameServer(char *pszAddress) override {
        NoThrow([&] { m_pEngine->AddNameServer(pszAddress); });
    }
    // Only stores the pointer, so it needs no NoThrow. Null is accepted and makes later callbacks
    // disappear. A callback already under way has loaded the previous pointer and goes on using
    // it, so the old object must live until that callback returns.
    void SetCallback(COvixFtdcTraderCallback *pSpi) override;
    // The four parameters share one type, so a swapped pair would still compile; their order in
    // the engine call has to be kept by hand.
    int SetCertificateFiles(const char *pszCertFileName, const char *pszKeyFileName,
                            const char *pszCaFileName, const char *pszKeyFilePassword) override {
        return NoThrow(-1, [&] {
            return m_pEngine->SetCertificateFiles(pszCertFileName, pszKeyFileName, pszCaFileName,
                                                  pszKeyFilePassword);
        });
    }
    // The resume type is handed on as a plain int, with no range check here. The four Subscribe
    // methods differ only in the engine method they name, which is the part to watch when one is
    // copied to make another.
    void SubscribePrivate(int nResumeType) override {
        NoThrow([&] { m_pEngine->SubscribePrivate(nResumeType); });
    }
    void SubscribePublic(int nResumeType) override {
        NoThrow([&] { m_pEngine->SubscribePublic(nResumeType); });
    }
    void SubscribeUser(int nResumeType) override {
        NoThrow([&] { m_pEngine->SubscribeUser(nResumeType); });
    }
    void SubscribeForQuote(int nResumeType) override {
        NoThrow([&] { m_pEngine->SubscribeForQuote(nResumeType); });
    }
    // The value is forwarded with no conversion or limit at this level, zero included.
    void SetHeartbeatTimeout(unsigned int timeout) override {
        NoThrow([&] { m_pEngine->SetHeartbeatTimeout(timeout); });
    }
    // The three log openers return an int, so an exception shows as -1, where the Subscribe
    // methods above swallow it unseen.
    int OpenRequestLog(const char *pszReqLogFileName) override {
        return NoThrow(-1, [&] { return m_pEngine->OpenRequestLog(pszReqLogFileName); });
    }
    int OpenResponseLog(const char *pszRspLogFileName) override {
        return NoThrow(-1, [&] { return m_pEngine->OpenResponseLog(pszRspLogFileName); });
    }
    int OpenDiagnosticLog(const char *pszFileName) override {
        return NoThrow(-1, [&] { return m_pEngine->OpenDiagnosticLog(pszFileName); });
    }
    // Shows the pattern of the requests that follow. The lambda captures the parameters by
    // reference, which holds because NoThrow runs it on the caller's thread before returning. The
    // record pointer and nRequestID reach the engine unchanged, and the engine's int comes back as
    // it is. No list of requests is kept here; matching an answer to its request by nRequestID is
    // left to the application.
    int ReqUserLogin(CFTDOvixReqUserLoginField *pReqUserLogin, int nRequestID) override {
        return NoThrow(-1, [&] { return m_pEngine->ReqUserLogin(pReqUserLogin, nRequestID); });
    }
    int ReqUserLogout(CFTDOvixReqUserLogoutField *pReqUserLogout, int nRequestID) override {
        return NoThrow(-1, [&] { return m_pEngine->ReqUserLogout(pReqUserLogout, nRequestID); });
    }
    // One record type serves both directions: OnRspUserPasswordUpdate carries it too, while login
    // and logout use separate types for request and answer.
    int ReqUserPasswordUpdate(CFTDOvixUserPasswordUpdateField *pUserPasswordUpdate,
                              int nRequestID) override {
        return NoThrow(
            -1, [&] { return m_pEngine->ReqUserPasswordUpdate(pUserPasswordUpdate, nRequestID); });
    }
    // The input record type returns in OnRspOrderInsert and OnErrRtnOrderInsert, while OnRtnOrder
    // carries the different CFTDOvixOrderField.
    int ReqOrderInsert(CFTDOvixInputOrderField *pInputOrder, int nRequestID) override {
        return NoThrow(-1, [&] { return m_pEngine->ReqOrderInsert(pInputOrder, nRequestID); });
    }
    int ReqOrderAction(CFTDOvixOrderActionField *pOrderAction, int nRequestID) override {
        return NoThrow(-1, [&] { return m_pEngine->ReqOrderAction(pOrderAction, nRequestID); });
    }
    // Quotes follow the order pattern with their own types, with one difference: the callbacks
    // below include OnErrRtnQuoteInsert but no such error return for a quote action.
    int ReqQuoteInsert(CFTDOvixInputQuoteField *pInputQuote, int nRequestID) override {
        return NoThrow(-1, [&] { return m_pEngine->ReqQuoteInsert(pInputQuote, nRequestID); });
    }
    int ReqQuoteAction(CFTDOvixQuoteActionField *pQuoteAction, int nRequestID) override {
        return NoThrow(-1, [&] { return m_pEngine->ReqQuoteAction(pQuoteAction, nRequestID); });
    }
    int ReqForQuote(CFTDOvixReqForQuoteField *pReqForQuote, int nRequestID) override {
        return NoThrow(-1, [&] { return m_pEngine->ReqForQuote(pReqForQuote, nRequestID); });
    }
    int ReqMarginCombAction(CFTDOvixInputMarginCombActionField *pInputMarginCombAction,
                            int nRequestID) override {
        return NoThrow(
            -1, [&] { return m_pEngine->ReqMarginCombAction(pInputMarginCombAction, nRequestID); });
    }
    // Queries send a Qry record and are answered with another type. Orders come back as
    // CFTDOvixOrderField, which OnRtnOrder also delivers, so an application can handle both with
    // one routine.
    int ReqQryOrder(CFTDOvixQryOrderField *pQryOrder, int nRequestID) override {
        return NoThrow(-1, [&] { return m_pEngine->ReqQryOrder(pQryOrder, nRequestID); });
    }
    int ReqQryTrade(CFTDOvixQryTradeField *pQryTrade, int nRequestID) override {
        return NoThrow(-1, [&] { return m_pEngine->ReqQryTrade(pQryTrade, nRequestID); });
    }
    int ReqQryUserInvestor(CFTDOvixQryUserInvestorField *pQryUserInvestor,
                           int nRequestID) override {
        return NoThrow(-1,
                       [&] { return m_pEngine->ReqQryUserInvestor(pQryUserInvestor, nRequestID); });
    }
    int ReqQryTradingCode(CFTDOvixQryTradingCodeField *pQryTradingCode, int nRequestID) override {
        return NoThrow(-1,
                       [&] { return m_pEngine->ReqQryTradingCode(pQryTradingCode, nRequestID); });
    }
    int ReqQryInvestorAccount(CFTDOvixQryInvestorAccountField *pQryInvestorAccount,
                              int nRequestID) override {
        return NoThrow(
            -1, [&] { return m_pEngine->ReqQryInvestorAccount(pQryInvestorAccount, nRequestID); });
    }
    int ReqQryInstrument(CFTDOvixQryInstrumentField *pQryInstrument, int nRequestID) override {
        return NoThrow(-1, [&] { return m_pEngine->ReqQryInstrument(pQryInstrument, nRequestID); });
    }
    int ReqQryExchange(CFTDOvixQryExchangeField *pQryExchange, int nRequestID) override {
        return NoThrow(-1, [&] { return m_pEngine->ReqQryExchange(pQryExchange, nRequestID); });
    }
    int ReqQryInvestorPosition(CFTDOvixQryInvestorPositionField *pQryInvestorPosition,
                               int nRequestID) override {
        return NoThrow(-1, [&] {
            return m_pEngine->ReqQryInvestorPosition(pQryInvestorPosition, nRequestID);
        });
    }
    // Shares its record type with ReqQryTopic, so only the engine method named in the lambda
    // separates subscribing from querying; mixing them up would compile.
    int ReqSubscribeTopic(CFTDOvixDisseminationField *pDissemination, int nRequestID) override {
        return NoThrow(-1,
                       [&] { return m_pEngine->ReqSubscribeTopic(pDissemination, nRequestID); });
    }
    int ReqQryComplianceParam(CFTDOvixQryComplianceParamField *pQryComplianceParam,
                              int nRequestID) override {
        return NoThrow(
            -1, [&] { return m_pEngine->ReqQryComplianceParam(pQryComplianceParam, nRequestID); });
    }
    int ReqQryTopic(CFTDOvixDisseminationField *pDissemination, int nRequestID) override {
        return NoThrow(-1, [&] { return m_pEngine->ReqQryTopic(pDissemination, nRequestID); });
    }
    // The answer type is CFTDOvixInvestorFeeField, without the Rsp that many query answers have in
    // their type names; the margin query below is named the same way.
    int ReqQryInvestorFee(CFTDOvixQryInvestorFeeField *pQryInvestorFee, int nRequestID) override {
        return NoThrow(-1,
                       [&] { return m_pEngine->ReqQryInvestorFee(pQryInvestorFee, nRequestID); });
    }
    int ReqQryInvestorMargin(CFTDOvixQryInvestorMarginField *pQryInvestorMargin,
                             int nRequestID) override {
        return NoThrow(
            -1, [&] { return m_pEngine->ReqQryInvestorMargin(pQryInvestorMargin, nRequestID); });
    }
    int ReqQryInvestorCombPosition(CFTDOvixQryInvestorCombPositionField *pQryInvestorCombPosition,
                                   int nRequestID) override {
        return NoThrow(-1, [&] {
            return m_pEngine->ReqQryInvestorCombPosition(pQryInvestorCombPosition, nRequestID);
        });
    }
    int ReqQryInvestorLegPosition(CFTDOvixQryInvestorLegPositionField *pQryInvestorLegPosition,
                                  int nRequestID) override {
        return NoThrow(-1, [&] {
            return m_pEngine->ReqQryInvestorLegPosition(pQryInvestorLegPosition, nRequestID);
        });
    }
    int ReqQryExchangeRate(CFTDOvixQryExchangeRateField *pQryExchangeRate,
                           int nRequestID) override {
        return NoThrow(-1,
                       [&] { return m_pEngine->ReqQryExchangeRate(pQryExchangeRate, nRequestID); });
    }

    // From here the direction turns: the engine calls these overrides on the pointer that the
    // constructor registered. With no arguments both parameter packs of Forward are empty, and the
    // handler is called with an empty list.
    void OnConnectionUp() override { Forward(&COvixFtdcTraderCallback::OnConnectionUp); }
    // The reason number is passed on untranslated, so its values are those the engine uses.
    void OnConnectionLost(int nReason) override {
        Forward(&COvixFtdcTraderCallback::OnConnectionLost, nReason);
    }
    // The facade does nothing about the connection itself; it only passes the warning on.
    void OnHeartBeatWarning(int nTimeLapse) override {
        Forward(&COvixFtdcTraderCallback::OnHeartBeatWarning, nTimeLapse);
    }
    // Has the same signature as OnPackageEnd, and both of its parameters are ints, so neither a
    // wrong member pointer nor a swapped pair would be caught by the compiler.
    void OnPackageStart(int nTopicID, int nSequenceNo) override {
        Forward(&COvixFtdcTraderCallback::OnPackageStart, nTopicID, nSequenceNo);
    }
    void OnPackageEnd(int nTopicID, int nSequenceNo) override {
        Forward(&COvixFtdcTraderCallback::OnPackageEnd, nTopicID, nSequenceNo);
    }
    // Brings no business record, so nRequestID is the only link to a request that it offers.
    void OnRspError(CFTDOvixRspInfoField *pRspInfo, int nRequestID, bool bIsLast) override {
        Forward(&COvixFtdcTraderCallback::OnRspError, pRspInfo, nRequestID, bIsLast);
    }
    // Forward copies the pointers, not the records, and tests neither of them for null. The
    // application therefore sees the engine's own records, and nothing here extends their lifetime
    // beyond the callback; a handler that needs the data later should copy it.
    void OnRspUserLogin(CFTDOvixRspUserLoginField *pRspUserLogin, CFTDOvixRspInfoField *pRspInfo,
                        int nRequestID, bool bIsLast) override {
        Forward(&COvixFtdcTraderCallback::OnRspUserLogin, pRspUserLogin, pRspInfo, nRequestID,
                bIsLast);
    }
    void OnRspUserLogout(CFTDOvixRspUserLogoutField *pRspUserLogout, CFTDOvixRspInfoField *pRspInfo,
                         int nRequestID, bool bIsLast) override {
        Forward(&COvixFtdcTraderCallback::OnRspUserLogout, pRspUserLogout, pRspInfo, nRequestID,
                bIsLast);
    }
    void OnRspUserPasswordUpdate(CFTDOvixUserPasswordUpdateField *pUserPasswordUpdate,
                                 CFTDOvixRspInfoField *pRspInfo, int nRequestID,
                                 bool bIsLast) override {
        Forward(&COvixFtdcTraderCallback::OnRspUserPasswordUpdate, pUserPasswordUpdate, pRspInfo,
                nRequestID, bIsLast);
    }
    void OnRspOrderInsert(CFTDOvixInputOrderField *pInputOrder, CFTDOvixRspInfoField *pRspInfo,
                          int nRequestID, bool bIsLast) override {
        Forward(&COvixFtdcTraderCallback::OnRspOrderInsert, pInputOrder, pRspInfo, nRequestID,
                bIsLast);
    }
    // The record has the type given to ReqOrderAction, not the CFTDOvixOrderField of OnRtnOrder,
    // so a handler must not expect a full order here.
    void OnRspOrderAction(CFTDOvixOrderActionField *pOrderAction, CFTDOvixRspInfoField *pRspInfo,
                          int nRequestID, bool bIsLast) override {
        Forward(&COvixFtdcTraderCallback::OnRspOrderAction, pOrderAction, pRspInfo, nRequestID,
                bIsLast);
    }
    void OnRspQuoteInsert(CFTDOvixInputQuoteField *pInputQuote, CFTDOvixRspInfoField *pRspInfo,
                          int nRequestID, bool bIsLast) override {
        Forward(&COvixFtdcTraderCallback::OnRspQuoteInsert, pInputQuote, pRspInfo, nRequestID,
                bIsLast);
    }
    void OnRspQuoteAction(CFTDOvixQuoteActionField *pQuoteAction, CFTDOvixRspInfoField *pRspInfo,
                          int nRequestID, bool bIsLast) override {
        Forward(&COvixFtdcTraderCallback::OnRspQuoteAction, pQuoteAction, pRspInfo, nRequestID,
                bIsLast);
    }
    void OnRspForQuote(CFTDOvixReqForQuoteField *pReqForQuote, CFTDOvixRspInfoField *pRspInfo,
                       int nRequestID, bool bIsLast) override {
        Forward(&COvixFtdcTraderCallback::OnRspForQuote, pReqForQuote, pRspInfo, nRequestID,
                bIsLast);
    }
    void OnRspMarginCombAction(CFTDOvixInputMarginCombActionField *pInputMarginCombAction,
                               CFTDOvixRspInfoField *pRspInfo, int nRequestID,
                               bool bIsLast) override {
        Forward(&COvixFtdcTraderCallback::OnRspMarginCombAction, pInputMarginCombAction, pRspInfo,
                nRequestID, bIsLast);
    }
    // The OnRtn callbacks carry a lone record: no error information, no request number and no last
    // flag, so a handler has only the record's contents to go by.
    void OnRtnFlowMessageCancel(CFTDOvixFlowMessageCancelField *pFlowMessageCancel) override {
        Forward(&COvixFtdcTraderCallback::OnRtnFlowMessageCancel, pFlowMessageCancel);
    }
    void OnRtnTrade(CFTDOvixTradeField *pTrade) override {
        Forward(&COvixFtdcTraderCallback::OnRtnTrade, pTrade);
    }
    void OnRtnOrder(CFTDOvixOrderField *pOrder) override {
        Forward(&COvixFtdcTraderCallback::OnRtnOrder, pOrder);
    }
    // Brings the same record types as OnRspOrderInsert but neither nRequestID nor bIsLast, so it
    // cannot be matched to a request by number. The other two OnErrRtn callbacks have this shape
    // as well.
    void OnErrRtnOrderInsert(CFTDOvixInputOrderField *pInputOrder,
                             CFTDOvixRspInfoField *pRspInfo) override {
        Forward(&COvixFtdcTraderCallback::OnErrRtnOrderInsert, pInputOrder, pRspInfo);
    }
    void OnErrRtnOrderAction(CFTDOvixOrderActionField *pOrderAction,
                             CFTDOvixRspInfoField *pRspInfo) override {
        Forward(&COvixFtdcTraderCallback::OnErrRtnOrderAction, pOrderAction, pRspInfo);
    }
    void OnRtnInstrumentStatus(CFTDOvixInstrumentStatusField *pInstrumentStatus) override {
        Forward(&COvixFtdcTraderCallback::OnRtnInstrumentStatus, pInstrumentStatus);
    }
    // The deposit record is a different type from the CFTDOvixRspInvestorAccountField of
    // OnRspQryInvestorAccount, so the two need separate handling.
    void OnRtnInvestorAccountDeposit(
        CFTDOvixInvestorAccountDepositResField *pInvestorAccountDepositRes) override {
        Forward(&COvixFtdcTraderCallback::OnRtnInvestorAccountDeposit, pInvestorAccountDepositRes);
    }
    // This record type has no second path: no query in this class answers with it, unlike orders
    // and trades.
    void OnRtnQuote(CFTDOvixRtnQuoteField *pRtnQuote) override {
        Forward(&COvixFtdcTraderCallback::OnRtnQuote, pRtnQuote);
    }
    void OnErrRtnQuoteInsert(CFTDOvixInputQuoteField *pInputQuote,
                             CFTDOvixRspInfoField *pRspInfo) override {
        Forward(&COvixFtdcTraderCallback::OnErrRtnQuoteInsert, pInputQuote, pRspInfo);
    }
    // Delivers the type that ReqForQuote sends and OnRspForQuote returns; the missing pRspInfo and
    // request number set it apart from the latter.
    void OnRtnForQuote(CFTDOvixReqForQuoteField *pReqForQuote) override {
        Forward(&COvixFtdcTraderCallback::OnRtnForQuote, pReqForQuote);
    }
    void OnRtnMarginCombinationLeg(
        CFTDOvixMarginCombinationLegField *pMarginCombinationLeg) override {
        Forward(&COvixFtdcTraderCallback::OnRtnMarginCombinationLeg, pMarginCombinationLeg);
    }
    // Uses the record type of ReqMarginCombAction and its answer, whereas
    // OnRtnMarginCombinationLeg just above has a type of its own.
    void OnRtnMarginCombAction(
        CFTDOvixInputMarginCombActionField *pInputMarginCombAction) override {
        Forward(&COvixFtdcTraderCallback::OnRtnMarginCombAction, pInputMarginCombAction);
    }
    // Calls are forwarded one by one and nothing is collected here, so bIsLast has to arrive
    // unchanged for the application to know when an answer is complete.
    void OnRspQryOrder(CFTDOvixOrderField *pOrder, CFTDOvixRspInfoField *pRspInfo, int nRequestID,
                       bool bIsLast) override {
        Forward(&COvixFtdcTraderCallback::OnRspQryOrder, pOrder, pRspInfo, nRequestID, bIsLast);
    }
    // OnRtnTrade delivers the same type, and the facade does not filter repeats between the two
    // paths; an application that listens to both must recognise a trade it already has.
    void OnRspQryTrade(CFTDOvixTradeField *pTrade, CFTDOvixRspInfoField *pRspInfo, int nRequestID,
                       bool bIsLast) override {
        Forward(&COvixFtdcTraderCallback::OnRspQryTrade, pTrade, pRspInfo, nRequestID, bIsLast);
    }
    void OnRspQryUserInvestor(CFTDOvixRspUserInvestorField *pRspUserInvestor,
                              CFTDOvixRspInfoField *pRspInfo, int nRequestID,
                              bool bIsLast) override {
        Forward(&COvixFtdcTraderCallback::OnRspQryUserInvestor, pRspUserInvestor, pRspInfo,
                nRequestID, bIsLast);
    }
    void OnRspQryTradingCode(CFTDOvixRspTradingCodeField *pRspTradingCode,
                             CFTDOvixRspInfoField *pRspInfo, int nRequestID,
                             bool bIsLast) override {
        Forward(&COvixFtdcTraderCallback::OnRspQryTradingCode, pRspTradingCode, pRspInfo,
                nRequestID, bIsLast);
    }
    void OnRspQryInvestorAccount(CFTDOvixRspInvestorAccountField *pRspInvestorAccount,
                                 CFTDOvixRspInfoField *pRspInfo, int nRequestID,
                                 bool bIsLast) override {
        Forward(&COvixFtdcTraderCallback::OnRspQryInvestorAccount, pRspInvestorAccount, pRspInfo,
                nRequestID, bIsLast);
    }
    void OnRspQryInstrument(CFTDOvixRspInstrumentField *pRspInstrument,
                            CFTDOvixRspInfoField *pRspInfo, int nRequestID, bool bIsLast) override {
        Forward(&COvixFtdcTraderCallback::OnRspQryInstrument, pRspInstrument, pRspInfo, nRequestID,
                bIsLast);
    }
    void OnRspQryExchange(CFTDOvixRspExchangeField *pRspExchange, CFTDOvixRspInfoField *pRspInfo,
                          int nRequestID, bool bIsLast) override {
        Forward(&COvixFtdcTraderCallback::OnRspQryExchange, pRspExchange, pRspInfo, nRequestID,
                bIsLast);
    }
    // Positions have three answers with three record types: this one, the combination positions
    // and the leg positions. They are passed on separately and not merged or compared here.
    void OnRspQryInvestorPosition(CFTDOvixRspInvestorPositionField *pRspInvestorPosition,
                                  CFTDOvixRspInfoField *pRspInfo, int nRequestID,
                                  bool bIsLast) override {
        Forward(&COvixFtdcTraderCallback::OnRspQryInvestorPosition, pRspInvestorPosition, pRspInfo,
                nRequestID, bIsLast);
    }
    // The parameter list equals that of OnRspQryTopic, so exchanging the two member pointers would
    // compile and send each answer to the other's handler.
    void OnRspSubscribeTopic(CFTDOvixDisseminationField *pDissemination,
                             CFTDOvixRspInfoField *pRspInfo, int nRequestID,
                             bool bIsLast) override {
        Forward(&COvixFtdcTraderCallback::OnRspSubscribeTopic, pDissemination, pRspInfo, nRequestID,
                bIsLast);
    }
    void OnRspQryComplianceParam(CFTDOvixRspComplianceParamField *pRspComplianceParam,
                                 CFTDOvixRspInfoField *pRspInfo, int nRequestID,
                                 bool bIsLast) override {
        Forward(&COvixFtdcTraderCallback::OnRspQryComplianceParam, pRspComplianceParam, pRspInfo,
                nRequestID, bIsLast);
    }
    void OnRspQryTopic(CFTDOvixDisseminationField *pDissemination, CFTDOvixRspInfoField *pRspInfo,
                       int nRequestID, bool bIsLast) override {
        Forward(&COvixFtdcTraderCallback::OnRspQryTopic, pDissemination, pRspInfo, nRequestID,
                bIsLast);
    }
    void OnRspQryInvestorFee(CFTDOvixInvestorFeeField *pInvestorFee, CFTDOvixRspInfoField *pRspInfo,
                             int nRequestID, bool bIsLast) override {
        Forward(&COvixFtdcTraderCallback::OnRspQryInvestorFee, pInvestorFee, pRspInfo, nRequestID,
                bIsLast);
    }
    void OnRspQryInvestorMargin(CFTDOvixInvestorMarginField *pInvestorMargin,
                                CFTDOvixRspInfoField *pRspInfo, int nRequestID,
                                bool bIsLast) override {
        Forward(&COvixFtdcTraderCallback::OnRspQryInvestorMargin, pInvestorMargin, pRspInfo,
                nRequestID, bIsLast);
    }
    void OnRspQryInvestorCombPosition(
        CFTDOvixRspInvestorCombPositionField *pRspInvestorCombPosition,
        CFTDOvixRspInfoField *pRspInfo, int nRequestID, bool bIsLast) override {
        Forward(&COvixFtdcTraderCallback::OnRspQryInvestorCombPosition, pRspInvestorCombPosition,
                pRspInfo, nRequestID, bIsLast);
    }
    void OnRspQryInvestorLegPosition(CFTDOvixRspInvestorLegPositionField *pRspInvestorLegPosition,
                                     CFTDOvixRspInfoField *pRspInfo, int nRequestID,
                                     bool bIsLast) override {
        Forward(&COvixFtdcTraderCallback::OnRspQryInvestorLegPosition, pRspInvestorLegPosition,
                pRspInfo, nRequestID, bIsLast);
    }
    // A further callback follows the same steps: repeat the base signature, name the matching
    // member of COvixFtdcTraderCallback and pass the parameters in order. The override keyword
    // catches a signature that differs from the base, and the call inside Forward catches a wrong
    // number of values.
    void OnRspQryExchangeRate(CFTDOvixRspExchangeRateField *pRspExchangeRate,
                              CFTDOvixRspInfoField *pRspInfo, int nRequestID,
                              bool bIsLast) override {
        Forward(&COvixFtdcTraderCallback::OnRspQryExchangeRate, pRspExchangeRate, pRspInfo,
                nRequestID, bIsLast);
    }

private:
    // Registers this object with the engine as its callback and leaves m_pSpi null, so anything
    // the engine reports before SetCallback is dropped. Create is the caller and releases the
    // engine itself when the facade cannot be allocated.
    explicit CTraderApiFacade(CTraderApiEngine *pEngine);
    // Runs from the function that Release hands to the engine, and so leaves m_pEngine alone.
    // Being private, it keeps outside code from deleting a facade through this type and bypassing
    // Release.
    ~CTraderApiFacade() override {}

    // TResult is deduced from the fallback alone, and the lambda's result is converted to it: -1
    // gives int, "" gives const char *. A fallback of another type would therefore change the type
    // returned.
    template <class TResult, class TCall>
    static TResult NoThrow(TResult failed, TCall call) noexcept {
        try {
            return call();
        } catch (...) {
            // If ReqOrderInsert's engine call throws std::bad_alloc, control lands here and the
            // application receives -1; the exception's type and text are lost.
            return failed;
        }
    }
    // Chosen by the argument count, for operations that return nothing. The empty handler is the
    // whole treatment: work done before the throw is not undone here.
    template <class TCall>
    static void NoThrow(TCall call) noexcept {
        try {
            call();
        } catch (...) {
        }
    }

    // The handler's parameter types and the passed values are deduced as separate packs, so they
    // need not be identical, only convertible. The values are taken by copy, which is cheap for
    // the pointers, ints and flags used above.
    template <class... TArgs, class... TValues>
    void Forward(void (COvixFtdcTraderCallback::*pOperation)(TArgs...), TValues... values) {
        // The pointer is loaded once, and both the test and the call use that copy, so a
        // SetCallback(nullptr) in between cannot turn the call into one on null. When a handler
        // calls Release, its own call finishes on the copy, and the next Forward finds null and
        // drops its callback.
        if (COvixFtdcTraderCallback *pSpi = m_pSpi.load()) {
            (pSpi->*pOperation)(values...);
        }
    }

    // Set once by the constructor and used without a null test, because Create makes no facade
    // when it has no engine.
    CTraderApiEngine *m_pEngine;  // owned; Release ends it, and it ends the facade
    // Null until SetCallback, and null again after a Release made from a callback.
    std::atomic<COvixFtdcTraderCallback *> m_pSpi;
};
