/*
 * The trader API: the one exported class, COvixFtdcTraderApi, and the callback
 * interface that the application implements, COvixFtdcTraderCallback. The
 * order of the virtual operations is binding: applications are built against
 * it. A record passed to a callback is valid only during that call.
 *
 * Threads. Each API object runs two threads of its own: the worker thread,
 * started by Init, and the connect thread, which only makes the connection
 * attempts. Every callback runs on the worker thread, one at a time, with one
 * exception: the OnConnectionLost of the connection that Release closes runs
 * on the thread that calls Release (reason 0, or 0x1002 when the last output
 * could not be written). No callback comes after Release has returned.
 * Requests may come from any thread, inside a callback too, and none waits
 * for the worker thread: an application may hold a lock of its own across a
 * request while a callback waits for that lock. Callbacks must not throw; no
 * exception leaves any operation of the library.
 */
#ifndef OVIX_FTDC_TRADER_API_H
#define OVIX_FTDC_TRADER_API_H

#include "OvixFtdcUserApiStruct.h"

#if defined(_WIN32)
#if defined(OVIX_TRADER_API_BUILD)
#define OVIX_TRADER_API_EXPORT __declspec(dllexport)
#elif defined(OVIX_TRADER_API_STATIC) /* linked with the static library */
#define OVIX_TRADER_API_EXPORT
#else
#define OVIX_TRADER_API_EXPORT __declspec(dllimport)
#endif
#else
#define OVIX_TRADER_API_EXPORT __attribute__((visibility("default")))
#endif

/* Resume types of the topic subscriptions. */
enum OVIX_RESUME_TYPE {
    OVIX_RESUME_RESTART = 0, /* the topic from its first message */
    OVIX_RESUME_RESUME = 1,  /* the messages after the last one this client stored */
    OVIX_RESUME_LATEST = 2   /* only the messages published from now on */
};

/* Override only the callbacks you need; the others do nothing. */
class COvixFtdcTraderCallback {
public:
    virtual void OnConnectionUp() {}
    virtual void OnConnectionLost(int /*nReason*/) {}
    virtual void OnHeartBeatWarning(int /*nTimeLapse*/) {}
    virtual void OnPackageStart(int /*nTopicID*/, int /*nSequenceNo*/) {}
    virtual void OnPackageEnd(int /*nTopicID*/, int /*nSequenceNo*/) {}
    virtual void OnRspError(CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                            bool /*bIsLast*/) {}
    virtual void OnRspUserLogin(CFTDOvixRspUserLoginField * /*pRspUserLogin*/,
                                CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                bool /*bIsLast*/) {}
    virtual void OnRspUserLogout(CFTDOvixRspUserLogoutField * /*pRspUserLogout*/,
                                 CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                 bool /*bIsLast*/) {}
    virtual void OnRspUserPasswordUpdate(CFTDOvixUserPasswordUpdateField * /*pUserPasswordUpdate*/,
                                         CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                         bool /*bIsLast*/) {}
    virtual void OnRspOrderInsert(CFTDOvixInputOrderField * /*pInputOrder*/,
                                  CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                  bool /*bIsLast*/) {}
    virtual void OnRspOrderAction(CFTDOvixOrderActionField * /*pOrderAction*/,
                                  CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                  bool /*bIsLast*/) {}
    virtual void OnRspQuoteInsert(CFTDOvixInputQuoteField * /*pInputQuote*/,
                                  CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                  bool /*bIsLast*/) {}
    virtual void OnRspQuoteAction(CFTDOvixQuoteActionField * /*pQuoteAction*/,
                                  CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                  bool /*bIsLast*/) {}
    virtual void OnRspForQuote(CFTDOvixReqForQuoteField * /*pReqForQuote*/,
                               CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                               bool /*bIsLast*/) {}
    virtual void OnRspMarginCombAction(
        CFTDOvixInputMarginCombActionField * /*pInputMarginCombAction*/,
        CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void OnRtnFlowMessageCancel(CFTDOvixFlowMessageCancelField * /*pFlowMessageCancel*/) {}
    virtual void OnRtnTrade(CFTDOvixTradeField * /*pTrade*/) {}
    virtual void OnRtnOrder(CFTDOvixOrderField * /*pOrder*/) {}
    virtual void OnErrRtnOrderInsert(CFTDOvixInputOrderField * /*pInputOrder*/,
                                     CFTDOvixRspInfoField * /*pRspInfo*/) {}
    virtual void OnErrRtnOrderAction(CFTDOvixOrderActionField * /*pOrderAction*/,
                                     CFTDOvixRspInfoField * /*pRspInfo*/) {}
    virtual void OnRtnInstrumentStatus(CFTDOvixInstrumentStatusField * /*pInstrumentStatus*/) {}
    virtual void OnRtnInvestorAccountDeposit(
        CFTDOvixInvestorAccountDepositResField * /*pInvestorAccountDepositRes*/) {}
    virtual void OnRtnQuote(CFTDOvixRtnQuoteField * /*pRtnQuote*/) {}
    virtual void OnErrRtnQuoteInsert(CFTDOvixInputQuoteField * /*pInputQuote*/,
                                     CFTDOvixRspInfoField * /*pRspInfo*/) {}
    virtual void OnRtnForQuote(CFTDOvixReqForQuoteField * /*pReqForQuote*/) {}
    virtual void OnRtnMarginCombinationLeg(
        CFTDOvixMarginCombinationLegField * /*pMarginCombinationLeg*/) {}
    virtual void OnRtnMarginCombAction(
        CFTDOvixInputMarginCombActionField * /*pInputMarginCombAction*/) {}
    virtual void OnRspQryOrder(CFTDOvixOrderField * /*pOrder*/, CFTDOvixRspInfoField * /*pRspInfo*/,
                               int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void OnRspQryTrade(CFTDOvixTradeField * /*pTrade*/, CFTDOvixRspInfoField * /*pRspInfo*/,
                               int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void OnRspQryUserInvestor(CFTDOvixRspUserInvestorField * /*pRspUserInvestor*/,
                                      CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                      bool /*bIsLast*/) {}
    virtual void OnRspQryTradingCode(CFTDOvixRspTradingCodeField * /*pRspTradingCode*/,
                                     CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                     bool /*bIsLast*/) {}
    virtual void OnRspQryInvestorAccount(CFTDOvixRspInvestorAccountField * /*pRspInvestorAccount*/,
                                         CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                         bool /*bIsLast*/) {}
    virtual void OnRspQryInstrument(CFTDOvixRspInstrumentField * /*pRspInstrument*/,
                                    CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                    bool /*bIsLast*/) {}
    virtual void OnRspQryExchange(CFTDOvixRspExchangeField * /*pRspExchange*/,
                                  CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                  bool /*bIsLast*/) {}
    virtual void OnRspQryInvestorPosition(
        CFTDOvixRspInvestorPositionField * /*pRspInvestorPosition*/,
        CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void OnRspSubscribeTopic(CFTDOvixDisseminationField * /*pDissemination*/,
                                     CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                     bool /*bIsLast*/) {}
    virtual void OnRspQryComplianceParam(CFTDOvixRspComplianceParamField * /*pRspComplianceParam*/,
                                         CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                         bool /*bIsLast*/) {}
    virtual void OnRspQryTopic(CFTDOvixDisseminationField * /*pDissemination*/,
                               CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                               bool /*bIsLast*/) {}
    virtual void OnRspQryInvestorFee(CFTDOvixInvestorFeeField * /*pInvestorFee*/,
                                     CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                     bool /*bIsLast*/) {}
    virtual void OnRspQryInvestorMargin(CFTDOvixInvestorMarginField * /*pInvestorMargin*/,
                                        CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                        bool /*bIsLast*/) {}
    virtual void OnRspQryInvestorCombPosition(
        CFTDOvixRspInvestorCombPositionField * /*pRspInvestorCombPosition*/,
        CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void OnRspQryInvestorLegPosition(
        CFTDOvixRspInvestorLegPositionField * /*pRspInvestorLegPosition*/,
        CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void OnRspQryExchangeRate(CFTDOvixRspExchangeRateField * /*pRspExchangeRate*/,
                                      CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                      bool /*bIsLast*/) {}

protected:
    /* No destructor slot in the table: an application deletes its own type. */
    ~COvixFtdcTraderCallback() {}
};

class OVIX_TRADER_API_EXPORT COvixFtdcTraderApi {
public:
    /* The API object, with its flow files kept under pszFlowPath (a directory
       ends with its separator, e.g. "./flow/"; empty: the working directory).
       Missing directories of the path are made. Null when memory runs out, or
       when the path cannot take the files (a file stands where a directory
       goes, no permission), which is then said on standard error. */
    static COvixFtdcTraderApi *CreateFtdcTraderApi(const char *pszFlowPath = "");
    /* Sets 1 and 23 and returns the version text; needs no API object. */
    static const char *GetVersion(int &nMajorVersion, int &nMinorVersion);

    /* Ends the object; the pointer is invalid once it has returned. From any
       thread but the worker it returns when both threads have ended, the
       connection is closed (OnConnectionLost on this thread) and everything
       is freed, within a second: a connection attempt under way is given
       up, and a front that does not take what is queued is waited for at
       most 0.2 s. Hold no lock across it that a callback waits for. Inside a
       callback it returns at once, no further callback comes, and the object
       ends itself once the callback has returned. */
    virtual void Release() = 0;
    /* Starts the worker thread and the connection; set up the callback
       object, the certificate files and the logs before. A second Init does
       nothing. */
    virtual void Init() = 0;
    /* Waits until a Release has ended the object, and returns 0 then (1 when
       the end of the worker thread could not be awaited); any number of
       threads may wait. 1 at once before Init and on the worker thread
       (inside a callback), where waiting would never end. */
    virtual int Join() = 0;
    /* The trading day of the last successful login, in this run or an
       earlier one on the same flow path (eight digits from a well-behaved
       front, at most eight characters), or empty. The text stays valid and
       unchanged at least until the next login response; copy it to keep it
       longer. */
    virtual const char *GetTradingDay() = 0;
    /* A front or a name server: "tcp://" or "ssl://", a dotted IPv4 host or
       a host name (resolved to IPv4 at each attempt, on the connect thread),
       ":" and a port from 1 to 65535, e.g. "tcp://127.0.0.1:17001". Also
       from any thread after Init: a pass over the addresses that has not
       reached the end tries it, or else the next pass. A malformed address
       is refused with one line on standard error and never tried. */
    virtual void AddFront(char *pszAddress) = 0;
    virtual void AddNameServer(char *pszAddress) = 0;
    virtual void SetCallback(COvixFtdcTraderCallback *pSpi) = 0;
    virtual int SetCertificateFiles(const char *pszCertFileName, const char *pszKeyFileName,
                                    const char *pszCaFileName, const char *pszKeyFilePassword) = 0;
    /* A topic subscribed after Init is asked for from the next connection on. */
    virtual void SubscribePrivate(int nResumeType) = 0;
    virtual void SubscribePublic(int nResumeType) = 0;
    virtual void SubscribeUser(int nResumeType) = 0;
    virtual void SubscribeForQuote(int nResumeType) = 0;
    virtual void SetHeartbeatTimeout(unsigned int timeout) = 0;
    virtual int OpenRequestLog(const char *pszReqLogFileName) = 0;
    virtual int OpenResponseLog(const char *pszRspLogFileName) = 0;
    /* Requests copy the record before they return. 0: queued for sending
       (the login: queued for the worker thread, which sends it unless the
       connection is lost first); -1: no connection (also from
       OnConnectionLost on, until the next connection), a full queue, or
       memory ran out; -2: too many requests of the kind await their last
       response; -3: too many were sent in this second. */
    virtual int ReqUserLogin(CFTDOvixReqUserLoginField *pReqUserLogin, int nRequestID) = 0;
    virtual int ReqUserLogout(CFTDOvixReqUserLogoutField *pReqUserLogout, int nRequestID) = 0;
    virtual int ReqUserPasswordUpdate(CFTDOvixUserPasswordUpdateField *pUserPasswordUpdate,
                                      int nRequestID) = 0;
    virtual int ReqOrderInsert(CFTDOvixInputOrderField *pInputOrder, int nRequestID) = 0;
    virtual int ReqOrderAction(CFTDOvixOrderActionField *pOrderAction, int nRequestID) = 0;
    virtual int ReqQuoteInsert(CFTDOvixInputQuoteField *pInputQuote, int nRequestID) = 0;
    virtual int ReqQuoteAction(CFTDOvixQuoteActionField *pQuoteAction, int nRequestID) = 0;
    virtual int ReqForQuote(CFTDOvixReqForQuoteField *pReqForQuote, int nRequestID) = 0;
    virtual int ReqMarginCombAction(CFTDOvixInputMarginCombActionField *pInputMarginCombAction,
                                    int nRequestID) = 0;
    virtual int ReqQryOrder(CFTDOvixQryOrderField *pQryOrder, int nRequestID) = 0;
    virtual int ReqQryTrade(CFTDOvixQryTradeField *pQryTrade, int nRequestID) = 0;
    virtual int ReqQryUserInvestor(CFTDOvixQryUserInvestorField *pQryUserInvestor,
                                   int nRequestID) = 0;
    virtual int ReqQryTradingCode(CFTDOvixQryTradingCodeField *pQryTradingCode, int nRequestID) = 0;
    virtual int ReqQryInvestorAccount(CFTDOvixQryInvestorAccountField *pQryInvestorAccount,
                                      int nRequestID) = 0;
    virtual int ReqQryInstrument(CFTDOvixQryInstrumentField *pQryInstrument, int nRequestID) = 0;
    virtual int ReqQryExchange(CFTDOvixQryExchangeField *pQryExchange, int nRequestID) = 0;
    virtual int ReqQryInvestorPosition(CFTDOvixQryInvestorPositionField *pQryInvestorPosition,
                                       int nRequestID) = 0;
    virtual int ReqSubscribeTopic(CFTDOvixDisseminationField *pDissemination, int nRequestID) = 0;
    virtual int ReqQryComplianceParam(CFTDOvixQryComplianceParamField *pQryComplianceParam,
                                      int nRequestID) = 0;
    virtual int ReqQryTopic(CFTDOvixDisseminationField *pDissemination, int nRequestID) = 0;
    virtual int ReqQryInvestorFee(CFTDOvixQryInvestorFeeField *pQryInvestorFee, int nRequestID) = 0;
    virtual int ReqQryInvestorMargin(CFTDOvixQryInvestorMarginField *pQryInvestorMargin,
                                     int nRequestID) = 0;
    virtual int ReqQryInvestorCombPosition(
        CFTDOvixQryInvestorCombPositionField *pQryInvestorCombPosition, int nRequestID) = 0;
    virtual int ReqQryInvestorLegPosition(
        CFTDOvixQryInvestorLegPositionField *pQryInvestorLegPosition, int nRequestID) = 0;
    virtual int ReqQryExchangeRate(CFTDOvixQryExchangeRateField *pQryExchangeRate,
                                   int nRequestID) = 0;

    /* Appended after every operation above, whose slots stay where
       applications built against them expect them. */

    /* Opens the diagnostic log (closing one already open), appending to the
       file: 0, or -1 when it cannot be opened. One line per connection
       attempt to a front or name server, "YYYYMMDD HH:MM:SS,<address>,
       connected" or "...,not connected: <why>" (the name that did not
       resolve, the system's error text such as "Connection refused", no
       answer within 5 s, the TLS handshake's failure or the certificate
       check's verdict), per line of a name server's answer, and per
       connection lost, "...,connection lost: 0x<reason>, <text>". Closed
       unless opened; any thread. */
    virtual int OpenDiagnosticLog(const char *pszFileName) = 0;

protected:
    /* Applications end the object's life with Release, never with delete. */
    ~COvixFtdcTraderApi() {}
};

#endif
