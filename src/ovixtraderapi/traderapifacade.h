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

// Requests go down on the caller's thread through NoThrow, and callbacks come up through Forward
// to the application's object. Create makes the engine first, then the facade, whose constructor
// registers itself as the engine's callback. Release hands the engine a function that deletes the
// facade, so the pointer must not be used afterwards. The callback overrides are generated from
// callbacklist.h: a callback listed there under OVIX_CALLBACK needs an operation of the same name
// in COvixFtdcTraderCallback.
class CTraderApiFacade : public COvixFtdcTraderApi, public CUserApiCallback {
public:
    // The facade over a new engine on the flow path; null when the engine
    // cannot be made (the reason is on standard error) or memory runs out.
    static CTraderApiFacade *Create(const char *pszFlowPath);

    // Every operation of the exported class runs through NoThrow: no
    // exception leaves the library, and an operation ended by one (memory
    // ran out) returns -1, 1 for Join, or an empty trading day.
    void Release() override;
    // Takes the next number of a counter shared by all facades in the process: the first call
    // passes 39901 to the engine, the second 39902, whichever objects they are made on.
    void Init() override;
    int Join() override {
        return NoThrow(1, [&] { return m_pEngine->Join(); });
    }
    // On an exception the caller gets a static empty text rather than null, so that path gives a
    // pointer that can still be read.
    const char *GetTradingDay() override {
        return NoThrow("", [&] { return m_pEngine->GetTradingDay(); });
    }
    // With no result to carry a failure, an exception from the engine is swallowed here and the
    // caller is not told. The same holds for the other void operations that use the one-argument
    // NoThrow.
    void AddFront(char *pszAddress) override {
        NoThrow([&] { m_pEngine->AddFront(pszAddress); });
    }
    void AddNameServer(char *pszAddress) override {
        NoThrow([&] { m_pEngine->AddNameServer(pszAddress); });
    }
    // Only stores the atomic pointer, which cannot throw, so it needs no NoThrow. Null is allowed
    // and drops the callbacks. The store does not wait for a callback that is already running on
    // the old object, so that object must stay alive until such a callback has returned.
    void SetCallback(COvixFtdcTraderCallback *pSpi) override;
    int SetCertificateFiles(const char *pszCertFileName, const char *pszKeyFileName,
                            const char *pszCaFileName, const char *pszKeyFilePassword) override {
        return NoThrow(-1, [&] {
            return m_pEngine->SetCertificateFiles(pszCertFileName, pszKeyFileName, pszCaFileName,
                                                  pszKeyFilePassword);
        });
    }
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
    void SetHeartbeatTimeout(unsigned int timeout) override {
        NoThrow([&] { m_pEngine->SetHeartbeatTimeout(timeout); });
    }
    int OpenRequestLog(const char *pszReqLogFileName) override {
        return NoThrow(-1, [&] { return m_pEngine->OpenRequestLog(pszReqLogFileName); });
    }
    int OpenResponseLog(const char *pszRspLogFileName) override {
        return NoThrow(-1, [&] { return m_pEngine->OpenResponseLog(pszRspLogFileName); });
    }
    int OpenDiagnosticLog(const char *pszFileName) override {
        return NoThrow(-1, [&] { return m_pEngine->OpenDiagnosticLog(pszFileName); });
    }
    // The requests from here down share one pattern: the record pointer and the request id go to
    // the engine unchanged, and its return code comes back as it is. This layer checks neither
    // argument.
    int ReqUserLogin(CFTDOvixReqUserLoginField *pReqUserLogin, int nRequestID) override {
        return NoThrow(-1, [&] { return m_pEngine->ReqUserLogin(pReqUserLogin, nRequestID); });
    }
    int ReqUserLogout(CFTDOvixReqUserLogoutField *pReqUserLogout, int nRequestID) override {
        return NoThrow(-1, [&] { return m_pEngine->ReqUserLogout(pReqUserLogout, nRequestID); });
    }
    int ReqUserPasswordUpdate(CFTDOvixUserPasswordUpdateField *pUserPasswordUpdate,
                              int nRequestID) override {
        return NoThrow(
            -1, [&] { return m_pEngine->ReqUserPasswordUpdate(pUserPasswordUpdate, nRequestID); });
    }
    int ReqOrderInsert(CFTDOvixInputOrderField *pInputOrder, int nRequestID) override {
        return NoThrow(-1, [&] { return m_pEngine->ReqOrderInsert(pInputOrder, nRequestID); });
    }
    int ReqOrderAction(CFTDOvixOrderActionField *pOrderAction, int nRequestID) override {
        return NoThrow(-1, [&] { return m_pEngine->ReqOrderAction(pOrderAction, nRequestID); });
    }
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
    // Takes the same record type as ReqQryTopic, so the compiler would not notice if the two
    // forwarded to each other's engine method.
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

    // The application's callbacks, forwarded to its callback object; the
    // engine's own keep the empty bodies they inherit.
#define OVIX_CALLBACK(name, parameters, arguments)         \
    void name parameters override {                        \
        Forward(&COvixFtdcTraderCallback::name) arguments; \
    }
// Expands to nothing, so COvixFtdcTraderCallback needs no operation for a callback listed this
// way. Moving an entry to OVIX_CALLBACK makes the facade forward it, and then that operation must
// exist.
#define OVIX_ENGINE_CALLBACK(name, parameters, arguments)
#include "ovixuserapi/callbacklist.h"
#undef OVIX_CALLBACK
#undef OVIX_ENGINE_CALLBACK

private:
    // Private, so that objects come from Create on the heap, as the delete in Release requires.
    // The callback pointer starts null: whatever the engine reports before SetCallback is dropped.
    explicit CTraderApiFacade(CTraderApiEngine *pEngine);
    // Private, so code outside the class cannot delete a CTraderApiFacade directly. It leaves the
    // engine alone, because it runs from the function that Release gave to the engine.
    ~CTraderApiFacade() override {}

    // Runs the call at once, so lambdas that capture by reference stay valid; the call must not be
    // kept for later. The type of the first argument fixes the result type: with -1 it is int, and
    // an out-of-memory exception inside ReqOrderInsert comes back as -1.
    template <class TResult, class TCall>
    static TResult NoThrow(TResult failed, TCall call) noexcept {
        try {
            return call();
        } catch (...) {
            return failed;
        }
    }
    // The form for operations without a result; the number of arguments selects between the two
    // overloads.
    template <class TCall>
    static void NoThrow(TCall call) noexcept {
        try {
            call();
        } catch (...) {
        }
    }

    // The application's operation, called with the engine's arguments when a
    // callback object is registered.
    template <class... TArgs>
    struct CForward {
        // Loads the pointer once, so that the null test and the call use the same object even if
        // SetCallback stores another in between.
        void operator()(TArgs... values) const {
            if (COvixFtdcTraderCallback *pSpi = pFacade->m_pSpi.load()) {
                (pSpi->*pOperation)(values...);
            }
        }
        const CTraderApiFacade *pFacade;
        void (COvixFtdcTraderCallback::*pOperation)(TArgs...);
    };
    // The parameter types are deduced from the operation alone, and the arguments are passed in a
    // second pair of parentheses. The macro can therefore paste its argument list, parentheses
    // included, straight after Forward(...), and one template serves callbacks of every signature.
    template <class... TArgs>
    CForward<TArgs...> Forward(void (COvixFtdcTraderCallback::*pOperation)(TArgs...)) const {
        return CForward<TArgs...>{this, pOperation};
    }

    CTraderApiEngine *m_pEngine;  // owned; Release ends it, and it ends the facade
    // Not owned. Null until SetCallback, and null again once Release is called on the worker
    // thread, which silences the callbacks still to come.
    std::atomic<COvixFtdcTraderCallback *> m_pSpi;
};
