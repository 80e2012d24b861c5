/**
 * @file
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

/** @def OVIX_TRADER_API_EXPORT
    Exports the API class from the library and imports it into applications;
    define OVIX_TRADER_API_STATIC when linking the static library on Windows. */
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

/** Resume types of the topic subscriptions. */
enum OVIX_RESUME_TYPE {
    OVIX_RESUME_RESTART = 0, /**< the topic from its first message */
    OVIX_RESUME_RESUME = 1,  /**< the messages after the last one this client stored */
    OVIX_RESUME_LATEST = 2   /**< only the messages published from now on */
};

/** The callback object the application implements and registers with
    SetCallback. Every callback runs on the library's worker thread, one at a
    time. Override only the callbacks you need; the others do nothing. */
class COvixFtdcTraderCallback {
public:
    /** A connection to a front is up: send ReqUserLogin now. */
    virtual void OnConnectionUp() {}
    /** The connection is lost, with the reason (OVIX_REASON_* in OvixFtdcReasons.h); requests fail
     * with -1 until the next OnConnectionUp, and the fronts are tried again 5 s later (not after
     * Release). */
    virtual void OnConnectionLost(int /*nReason*/) {}
    /** Nothing has come from the front for more than half the heartbeat time-out; nTimeLapse is the
     * seconds of silence since the last package or the last warning. At the whole time-out the
     * connection ends (0x2001). */
    virtual void OnHeartBeatWarning(int /*nTimeLapse*/) {}
    /** A package of topic nTopicID with sequence number nSequenceNo begins: its returns follow,
     * then OnPackageEnd. */
    virtual void OnPackageStart(int /*nTopicID*/, int /*nSequenceNo*/) {}
    /** The package that OnPackageStart announced has been delivered whole. */
    virtual void OnPackageEnd(int /*nTopicID*/, int /*nSequenceNo*/) {}
    /** The front answered request nRequestID with an error and no record of its own. */
    virtual void OnRspError(CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                            bool /*bIsLast*/) {}
    /** Answer to ReqUserLogin: pRspInfo->ErrorID 0 is a successful login. */
    virtual void OnRspUserLogin(CFTDOvixRspUserLoginField * /*pRspUserLogin*/,
                                CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                bool /*bIsLast*/) {}
    /** Answer to ReqUserLogout. */
    virtual void OnRspUserLogout(CFTDOvixRspUserLogoutField * /*pRspUserLogout*/,
                                 CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                 bool /*bIsLast*/) {}
    /** Answer to ReqUserPasswordUpdate. */
    virtual void OnRspUserPasswordUpdate(CFTDOvixUserPasswordUpdateField * /*pUserPasswordUpdate*/,
                                         CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                         bool /*bIsLast*/) {}
    /** Answer to ReqOrderInsert; the order itself then comes as OnRtnOrder on the private topic. */
    virtual void OnRspOrderInsert(CFTDOvixInputOrderField * /*pInputOrder*/,
                                  CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                  bool /*bIsLast*/) {}
    /** Answer to ReqOrderAction (cancel or modify). */
    virtual void OnRspOrderAction(CFTDOvixOrderActionField * /*pOrderAction*/,
                                  CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                  bool /*bIsLast*/) {}
    /** Answer to ReqQuoteInsert. */
    virtual void OnRspQuoteInsert(CFTDOvixInputQuoteField * /*pInputQuote*/,
                                  CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                  bool /*bIsLast*/) {}
    /** Answer to ReqQuoteAction. */
    virtual void OnRspQuoteAction(CFTDOvixQuoteActionField * /*pQuoteAction*/,
                                  CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                  bool /*bIsLast*/) {}
    /** Answer to ReqForQuote. */
    virtual void OnRspForQuote(CFTDOvixReqForQuoteField * /*pReqForQuote*/,
                               CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                               bool /*bIsLast*/) {}
    /** Answer to ReqMarginCombAction. */
    virtual void OnRspMarginCombAction(
        CFTDOvixInputMarginCombActionField * /*pInputMarginCombAction*/,
        CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/, bool /*bIsLast*/) {}
    /** The front cancels messages of a topic it sent before (a flow message cancellation). */
    virtual void OnRtnFlowMessageCancel(CFTDOvixFlowMessageCancelField * /*pFlowMessageCancel*/) {}
    /** A trade of one of the user's orders (private topic). */
    virtual void OnRtnTrade(CFTDOvixTradeField * /*pTrade*/) {}
    /** An order of the user, new or changed (private topic). */
    virtual void OnRtnOrder(CFTDOvixOrderField * /*pOrder*/) {}
    /** An order insertion refused after its answer (private topic). */
    virtual void OnErrRtnOrderInsert(CFTDOvixInputOrderField * /*pInputOrder*/,
                                     CFTDOvixRspInfoField * /*pRspInfo*/) {}
    /** An order action refused after its answer (private topic). */
    virtual void OnErrRtnOrderAction(CFTDOvixOrderActionField * /*pOrderAction*/,
                                     CFTDOvixRspInfoField * /*pRspInfo*/) {}
    /** An instrument changed its trading status. */
    virtual void OnRtnInstrumentStatus(CFTDOvixInstrumentStatusField * /*pInstrumentStatus*/) {}
    /** Money was paid into or out of an investor's account. */
    virtual void OnRtnInvestorAccountDeposit(
        CFTDOvixInvestorAccountDepositResField * /*pInvestorAccountDepositRes*/) {}
    /** A quote of the user, new or changed. */
    virtual void OnRtnQuote(CFTDOvixRtnQuoteField * /*pRtnQuote*/) {}
    /** A quote insertion refused after its answer. */
    virtual void OnErrRtnQuoteInsert(CFTDOvixInputQuoteField * /*pInputQuote*/,
                                     CFTDOvixRspInfoField * /*pRspInfo*/) {}
    /** A request for quote published on the quote-request topic. */
    virtual void OnRtnForQuote(CFTDOvixReqForQuoteField * /*pReqForQuote*/) {}
    /** A leg of a margin combination rule. */
    virtual void OnRtnMarginCombinationLeg(
        CFTDOvixMarginCombinationLegField * /*pMarginCombinationLeg*/) {}
    /** A margin combination of the user, done or undone. */
    virtual void OnRtnMarginCombAction(
        CFTDOvixInputMarginCombActionField * /*pInputMarginCombAction*/) {}
    /** One order answering ReqQryOrder; bIsLast on the last. */
    virtual void OnRspQryOrder(CFTDOvixOrderField * /*pOrder*/, CFTDOvixRspInfoField * /*pRspInfo*/,
                               int /*nRequestID*/, bool /*bIsLast*/) {}
    /** One trade answering ReqQryTrade; bIsLast on the last. */
    virtual void OnRspQryTrade(CFTDOvixTradeField * /*pTrade*/, CFTDOvixRspInfoField * /*pRspInfo*/,
                               int /*nRequestID*/, bool /*bIsLast*/) {}
    /** One investor the user may trade for, answering ReqQryUserInvestor. */
    virtual void OnRspQryUserInvestor(CFTDOvixRspUserInvestorField * /*pRspUserInvestor*/,
                                      CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                      bool /*bIsLast*/) {}
    /** One trading code answering ReqQryTradingCode. */
    virtual void OnRspQryTradingCode(CFTDOvixRspTradingCodeField * /*pRspTradingCode*/,
                                     CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                     bool /*bIsLast*/) {}
    /** One investor account answering ReqQryInvestorAccount. */
    virtual void OnRspQryInvestorAccount(CFTDOvixRspInvestorAccountField * /*pRspInvestorAccount*/,
                                         CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                         bool /*bIsLast*/) {}
    /** One instrument answering ReqQryInstrument. */
    virtual void OnRspQryInstrument(CFTDOvixRspInstrumentField * /*pRspInstrument*/,
                                    CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                    bool /*bIsLast*/) {}
    /** One exchange answering ReqQryExchange. */
    virtual void OnRspQryExchange(CFTDOvixRspExchangeField * /*pRspExchange*/,
                                  CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                  bool /*bIsLast*/) {}
    /** One position answering ReqQryInvestorPosition. */
    virtual void OnRspQryInvestorPosition(
        CFTDOvixRspInvestorPositionField * /*pRspInvestorPosition*/,
        CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/, bool /*bIsLast*/) {}
    /** Answer to ReqSubscribeTopic. */
    virtual void OnRspSubscribeTopic(CFTDOvixDisseminationField * /*pDissemination*/,
                                     CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                     bool /*bIsLast*/) {}
    /** One compliance parameter answering ReqQryComplianceParam. */
    virtual void OnRspQryComplianceParam(CFTDOvixRspComplianceParamField * /*pRspComplianceParam*/,
                                         CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                         bool /*bIsLast*/) {}
    /** One topic with its sequence number, answering ReqQryTopic. */
    virtual void OnRspQryTopic(CFTDOvixDisseminationField * /*pDissemination*/,
                               CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                               bool /*bIsLast*/) {}
    /** One fee rate answering ReqQryInvestorFee. */
    virtual void OnRspQryInvestorFee(CFTDOvixInvestorFeeField * /*pInvestorFee*/,
                                     CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                     bool /*bIsLast*/) {}
    /** One margin rate answering ReqQryInvestorMargin. */
    virtual void OnRspQryInvestorMargin(CFTDOvixInvestorMarginField * /*pInvestorMargin*/,
                                        CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                        bool /*bIsLast*/) {}
    /** One combination position answering ReqQryInvestorCombPosition. */
    virtual void OnRspQryInvestorCombPosition(
        CFTDOvixRspInvestorCombPositionField * /*pRspInvestorCombPosition*/,
        CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/, bool /*bIsLast*/) {}
    /** One leg position answering ReqQryInvestorLegPosition. */
    virtual void OnRspQryInvestorLegPosition(
        CFTDOvixRspInvestorLegPositionField * /*pRspInvestorLegPosition*/,
        CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/, bool /*bIsLast*/) {}
    /** One exchange rate answering ReqQryExchangeRate. */
    virtual void OnRspQryExchangeRate(CFTDOvixRspExchangeRateField * /*pRspExchangeRate*/,
                                      CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                      bool /*bIsLast*/) {}

protected:
    /** No destructor slot in the table: an application deletes its own type. */
    ~COvixFtdcTraderCallback() {}
};

/** The API object: one connection to a front at a time, the application's
    requests and its topic subscriptions. Made by CreateFtdcTraderApi, ended
    by Release. */
class OVIX_TRADER_API_EXPORT COvixFtdcTraderApi {
public:
    /** The API object, with its flow files kept under pszFlowPath (a directory
       ends with its separator, e.g. "./flow/"; empty: the working directory).
       Missing directories of the path are made. Null when memory runs out, or
       when the path cannot take the files (a file stands where a directory
       goes, no permission), which is then said on standard error. */
    static COvixFtdcTraderApi *CreateFtdcTraderApi(const char *pszFlowPath = "");
    /** Sets 1 and 23 and returns the version text; needs no API object. */
    static const char *GetVersion(int &nMajorVersion, int &nMinorVersion);

    /** Ends the object; the pointer is invalid once it has returned. From any
       thread but the worker it returns when both threads have ended, the
       connection is closed (OnConnectionLost on this thread) and everything
       is freed: a connection attempt under way is given up, and what is
       queued is written while the front takes it (up to 3 s in all), given
       up once the front has taken nothing for 0.7 s, so that a front that
       takes nothing costs under a second. Hold no lock across it that a
       callback waits for. Inside a
       callback it returns at once, no further callback comes, and the object
       ends itself once the callback has returned. */
    virtual void Release() = 0;
    /** Starts the worker thread and the connection; set up the callback
       object, the certificate files and the logs before. A second Init does
       nothing. */
    virtual void Init() = 0;
    /** Waits until a Release has ended the object, and returns 0 then (1 when
       the end of the worker thread could not be awaited); any number of
       threads may wait. 1 at once before Init and on the worker thread
       (inside a callback), where waiting would never end. */
    virtual int Join() = 0;
    /** The trading day of the last successful login, in this run or an
       earlier one on the same flow path (eight digits from a well-behaved
       front, at most eight characters), or empty. The text stays valid and
       unchanged at least until the next login response; copy it to keep it
       longer. */
    virtual const char *GetTradingDay() = 0;
    /** A front or a name server: "tcp://" or "ssl://", a dotted IPv4 host or
       a host name (resolved to IPv4 at each attempt, on the connect thread),
       ":" and a port from 1 to 65535, e.g. "tcp://127.0.0.1:17001". Also
       from any thread after Init: a pass over the addresses that has not
       reached the end tries it, or else the next pass. A malformed address
       is refused with one line on standard error and never tried. */
    virtual void AddFront(char *pszAddress) = 0;
    /** A name server that supplies front addresses, same syntax as AddFront; its answer is asked
     * for when the fronts are tried. */
    virtual void AddNameServer(char *pszAddress) = 0;
    /** Sets the callback object (not owned; it must outlive the API object); null silences every
     * callback. Only stores the pointer. */
    virtual void SetCallback(COvixFtdcTraderCallback *pSpi) = 0;
    /** The TLS material for "ssl://" fronts, PEM files: 0, or -1 CA file not loaded, -2 certificate
     * file not loaded, -3 key file not loaded, -4 the key does not match the certificate. */
    virtual int SetCertificateFiles(const char *pszCertFileName, const char *pszKeyFileName,
                                    const char *pszCaFileName, const char *pszKeyFilePassword) = 0;
    /** A topic subscribed after Init is asked for from the next connection on. */
    virtual void SubscribePrivate(int nResumeType) = 0;
    /** The public topic (series 3) with a resume type. */
    virtual void SubscribePublic(int nResumeType) = 0;
    /** The user topic (series 5) with a resume type. */
    virtual void SubscribeUser(int nResumeType) = 0;
    /** The quote-request topic (series 6) with a resume type. */
    virtual void SubscribeForQuote(int nResumeType) = 0;
    /** Heartbeat time-out in seconds for connections made afterwards (default 10). */
    virtual void SetHeartbeatTimeout(unsigned int timeout) = 0;
    /** Opens the request log for appending, one comma-separated line per request: 0, or -1 when it
     * cannot be opened. */
    virtual int OpenRequestLog(const char *pszReqLogFileName) = 0;
    /** Opens the response log for appending, one comma-separated line per package received: 0, or
     * -1 when it cannot be opened. */
    virtual int OpenResponseLog(const char *pszRspLogFileName) = 0;
    /** Requests copy the record before they return. 0: queued for sending
       (the login: queued for the worker thread, which sends it unless the
       connection is lost first); -1: no connection (also from
       OnConnectionLost on, until the next connection), a full queue, or
       memory ran out; -2: too many requests of the kind await their last
       response; -3: too many were sent in this second. */
    virtual int ReqUserLogin(CFTDOvixReqUserLoginField *pReqUserLogin, int nRequestID) = 0;
    /** Logs out; answered by OnRspUserLogout. */
    virtual int ReqUserLogout(CFTDOvixReqUserLogoutField *pReqUserLogout, int nRequestID) = 0;
    /** Changes the user's password; answered by OnRspUserPasswordUpdate. */
    virtual int ReqUserPasswordUpdate(CFTDOvixUserPasswordUpdateField *pUserPasswordUpdate,
                                      int nRequestID) = 0;
    /** Inserts an order; answered by OnRspOrderInsert, then OnRtnOrder and OnRtnTrade on the
     * private topic. */
    virtual int ReqOrderInsert(CFTDOvixInputOrderField *pInputOrder, int nRequestID) = 0;
    /** Cancels or modifies an order; answered by OnRspOrderAction. */
    virtual int ReqOrderAction(CFTDOvixOrderActionField *pOrderAction, int nRequestID) = 0;
    /** Inserts a quote; answered by OnRspQuoteInsert. */
    virtual int ReqQuoteInsert(CFTDOvixInputQuoteField *pInputQuote, int nRequestID) = 0;
    /** Cancels a quote; answered by OnRspQuoteAction. */
    virtual int ReqQuoteAction(CFTDOvixQuoteActionField *pQuoteAction, int nRequestID) = 0;
    /** Asks for a quote; answered by OnRspForQuote. */
    virtual int ReqForQuote(CFTDOvixReqForQuoteField *pReqForQuote, int nRequestID) = 0;
    /** Combines or splits positions for margin; answered by OnRspMarginCombAction. */
    virtual int ReqMarginCombAction(CFTDOvixInputMarginCombActionField *pInputMarginCombAction,
                                    int nRequestID) = 0;
    /** Queries orders; answered by OnRspQryOrder. Every ReqQry... shares one series: one query may
     * await its last answer, and one is sent per second. */
    virtual int ReqQryOrder(CFTDOvixQryOrderField *pQryOrder, int nRequestID) = 0;
    /** Queries trades; answered by OnRspQryTrade. */
    virtual int ReqQryTrade(CFTDOvixQryTradeField *pQryTrade, int nRequestID) = 0;
    /** Queries the investors the user may trade for; answered by OnRspQryUserInvestor. */
    virtual int ReqQryUserInvestor(CFTDOvixQryUserInvestorField *pQryUserInvestor,
                                   int nRequestID) = 0;
    /** Queries trading codes; answered by OnRspQryTradingCode. */
    virtual int ReqQryTradingCode(CFTDOvixQryTradingCodeField *pQryTradingCode, int nRequestID) = 0;
    /** Queries investor accounts; answered by OnRspQryInvestorAccount. */
    virtual int ReqQryInvestorAccount(CFTDOvixQryInvestorAccountField *pQryInvestorAccount,
                                      int nRequestID) = 0;
    /** Queries instruments; answered by OnRspQryInstrument. */
    virtual int ReqQryInstrument(CFTDOvixQryInstrumentField *pQryInstrument, int nRequestID) = 0;
    /** Queries exchanges; answered by OnRspQryExchange. */
    virtual int ReqQryExchange(CFTDOvixQryExchangeField *pQryExchange, int nRequestID) = 0;
    /** Queries positions; answered by OnRspQryInvestorPosition. */
    virtual int ReqQryInvestorPosition(CFTDOvixQryInvestorPositionField *pQryInvestorPosition,
                                       int nRequestID) = 0;
    /** Subscribes a topic during the session; answered by OnRspSubscribeTopic. */
    virtual int ReqSubscribeTopic(CFTDOvixDisseminationField *pDissemination, int nRequestID) = 0;
    /** Queries compliance parameters; answered by OnRspQryComplianceParam. */
    virtual int ReqQryComplianceParam(CFTDOvixQryComplianceParamField *pQryComplianceParam,
                                      int nRequestID) = 0;
    /** Queries a topic's sequence number; answered by OnRspQryTopic. */
    virtual int ReqQryTopic(CFTDOvixDisseminationField *pDissemination, int nRequestID) = 0;
    /** Queries fee rates; answered by OnRspQryInvestorFee. */
    virtual int ReqQryInvestorFee(CFTDOvixQryInvestorFeeField *pQryInvestorFee, int nRequestID) = 0;
    /** Queries margin rates; answered by OnRspQryInvestorMargin. */
    virtual int ReqQryInvestorMargin(CFTDOvixQryInvestorMarginField *pQryInvestorMargin,
                                     int nRequestID) = 0;
    /** Queries combination positions; answered by OnRspQryInvestorCombPosition. */
    virtual int ReqQryInvestorCombPosition(
        CFTDOvixQryInvestorCombPositionField *pQryInvestorCombPosition, int nRequestID) = 0;
    /** Queries leg positions; answered by OnRspQryInvestorLegPosition. */
    virtual int ReqQryInvestorLegPosition(
        CFTDOvixQryInvestorLegPositionField *pQryInvestorLegPosition, int nRequestID) = 0;
    /** Queries exchange rates; answered by OnRspQryExchangeRate. */
    virtual int ReqQryExchangeRate(CFTDOvixQryExchangeRateField *pQryExchangeRate,
                                   int nRequestID) = 0;

    /** Appended after every operation above, whose slots stay where
       applications built against them expect them. */

    /** Opens the diagnostic log (closing one already open), appending to the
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
    /** Applications end the object's life with Release, never with delete. */
    ~COvixFtdcTraderApi() {}
};

#endif
