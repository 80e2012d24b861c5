// The engine behind the trader API: it owns the worker reactor, is the
// session factory for the one connection to a front (with name servers),
// packs and queues the application's requests under one request lock, keeps
// the topic receivers with their count files and the resume file, and turns
// session events and packages into callbacks. Requests come from any thread;
// everything else runs on the worker thread. Created by Create, ended by
// Release (never deleted otherwise). Callbacks run on the worker thread, but
// for the loss of the connection that a Release closes, which runs on the
// releasing thread; no request waits for the worker thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "datastruct/lockedcachedflow.h"
#include "event/mutex.h"
#include "event/pipeeventhandler.h"
#include "event/selectreactor.h"
#include "ftdcprotocol/ftdcsession.h"
#include "ftdcprotocol/nameserversessionfactory.h"
#include "ovixuserapi/apidispatcher.h"
#include "ovixuserapi/diagnosticlog.h"
#include "ovixuserapi/macaddresscache.h"
#include "ovixuserapi/resumefile.h"
#include "ovixuserapi/topicreceiver.h"
#include "ovixuserapi/userapicallback.h"
#include "ovixuserapi/userflow.h"

class CTraderApiEngine : public CNameServerSessionFactory,
                         public CFtdcPackageHandler,
                         public CPackageDispatcher {
public:
    static constexpr int DIALOG_SERIES = 1;
    static constexpr int QUERY_SERIES = 4;

    // The engine with its own worker reactor, which reads pClockSource (it
    // must outlive the engine); files are kept under pszFlowPath, whose
    // missing directories are made. Null, with the reason on standard error,
    // when the flow path cannot take the files.
    static CTraderApiEngine *Create(const char *pszFlowPath, const char *pszName,
                                    const CClockSource *pClockSource = CClockSource::System());
    // Stops the worker thread and the connect thread, closes the connection,
    // frees the engine and then runs onFreed (the owner's own end). From
    // another thread it returns once all of that is done; on the worker
    // thread (from a callback) it only ends the loop and returns, and the
    // rest happens on the worker once the loop has ended: the caller silences
    // its own callbacks. A second Release does nothing.
    void Release(std::function<void()> onFreed = nullptr);

    // Starts the worker thread and the connection to the fronts; the wake-up
    // pair is built on nWakeUpPortBase (plus the process id modulo 50). Only
    // the first call does anything.
    void Init(int nWakeUpPortBase);
    // Waits until a Release has ended the worker thread and freed the engine:
    // 0 then, 1 at once before Init, on the worker thread itself, or when the
    // end of the worker thread could not be awaited.
    int Join();
    bool IsWorkerThread() const { return m_pReactor->IsCurrentThread(); }
    const char *GetTradingDay();
    void AddFront(const char *pszAddress) { AddConnectAddress(pszAddress, 0); }
    void SetCallback(CUserApiCallback *pCallback);
    int SetCertificateFiles(const char *pszCertFileName, const char *pszKeyFileName,
                            const char *pszCaFileName, const char *pszKeyFilePassword);
    void SubscribePrivate(int nResumeType);
    void SubscribePublic(int nResumeType);
    void SubscribeUser(int nResumeType);
    void SubscribeForQuote(int nResumeType);
    // A topic by its series number, counted in a file named by the series in
    // eight lower-case hexadecimal digits ("0000000a.con" for series 10),
    // like the named topics otherwise. -1 (nothing subscribed) for a number
    // that is no topic: below 1, above 65535, or a request series (1, 4).
    int SubscribeSeries(int nSeries, int nResumeType);
    void SetHeartbeatTimeout(unsigned int nSeconds);
    int OpenRequestLog(const char *pszFileName);
    int OpenResponseLog(const char *pszFileName);
    int OpenDiagnosticLog(const char *pszFileName);

    // Requests: 0 queued (the login: handed to the connection), -1 no
    // connection or a full queue, -2 too many awaiting their answer, -3 too
    // many in this second.
    int ReqUserLogin(CFTDOvixReqUserLoginField *pField, int nRequestID);
#define OVIX_ENGINE_REQUEST(name, field) int name(field *pField, int nRequestID);
#include "ovixuserapi/enginerequests.h"
#undef OVIX_ENGINE_REQUEST
    // The list forms: nCount instrument ids (1 to MAX_INSTRUMENTS, each of at
    // most 30 characters) in one request with request id 0, whose records go
    // in as many packages of one chain as they fill. -1, and nothing sent, for
    // a count of 0 or above MAX_INSTRUMENTS, a null array, or a null or
    // over-long id. The rate limits count the request once; the request log
    // has one line for it.
    static constexpr int MAX_INSTRUMENTS = 1000;
    int ReqSubMarketData(const char *const ppInstrumentID[], int nCount);
    int ReqUnSubMarketData(const char *const ppInstrumentID[], int nCount);

    // Session factory and session callbacks (worker thread).
    int HandleEvent(int nEventId, int nParam, void *pParam) override;
    void OnSessionConnected(CSession *pSession) override;
    void OnSessionDisconnected(CSession *pSession, int nReason) override;
    void OnSessionWarning(CSession *pSession, int nEventId, int nParam) override;
    // Connect thread: the attempt's outcome goes to the diagnostic log.
    void OnConnectAttempt(const char *pszLocation, const char *pszFailure) override;
    // Finds the MAC address that the login reports for the connection.
    void OnChannelMade(CChannel *pChannel) override;
    // Packages no topic receiver takes.
    int HandlePackage(CFtdcPackage *pPackage, CFtdcSession *pSession) override;
    // Start numbers are the engine's; everything else goes to the callbacks.
    // A start number that is no count (negative) is bad input: nothing of its
    // package is applied and the session ends with 0xA001.
    void Dispatch(CFtdcPackage *pPackage, int nTopic) override;
    void LogDroppedPackage(const CFtdcPackage *pPackage, int nTopic, long long nExpected) override;

protected:
    CSession *CreateSession(CChannel *pChannel, int nId) override;
    void OnNameServerLine(const char *pszLine, const char *pszFault) override;

private:
    // The worker reactor: a Release made on its own thread finishes here,
    // once the loop has ended and no handler is on the stack any more.
    class CWorkerReactor : public CSelectReactor {
    public:
        // After an answer the worker may stay awake this long for the next
        // request (an application thread woken by the answer sends it within
        // tens of microseconds), and after a request for its answer: each
        // only while the last one came that soon.
        static const unsigned int BUSY_POLL_US = 50;
        explicit CWorkerReactor(const CClockSource *pClockSource) : CSelectReactor(pClockSource) {
            SetBusyPoll(BUSY_POLL_US);
        }
        void ReleaseAfterLoop(CTraderApiEngine *pEngine) { m_pReleased = pEngine; }
        void OnStopped() override;

    private:
        CTraderApiEngine *m_pReleased = nullptr;  // worker thread only
    };

    // The end of a released engine, shared with the Join calls that wait for
    // it: they outlive the engine.
    struct TWorkerEnd {
        std::mutex lock;
        std::condition_variable ended;
        bool bEnded = false;
        int nResult = 0;
    };

    // A login queued for the worker thread, for the session of its request.
    struct TPendingLogin {
        CFTDOvixReqUserLoginField login;
        int nRequestID;
        unsigned int nSessionId;
    };

    CTraderApiEngine(CWorkerReactor *pReactor, const char *pszFlowPath, const char *pszName);
    ~CTraderApiEngine() override;

    // Frees the stopped engine and its reactor, runs the owner's end, then
    // lets every Join return nJoinResult.
    static void Free(CTraderApiEngine *pEngine, int nJoinResult);

    template <class TField>
    int Request(const char *pszName, unsigned int nTid, const TField *pField, int nRequestID);
    int SendOnSeries(int nSeries, unsigned int nNowMilliseconds);
    int RequestInstruments(const char *pszName, unsigned int nTid,
                           const char *const ppInstrumentID[], int nCount);
    // The records as one chain of packages on the dialog series.
    int SendChain(unsigned int nTid, const CFTDOvixSpecificInstrumentField *pRecords, int nCount,
                  unsigned int nNowMilliseconds);
    // The line carries the wall-clock time at which it is written, then the
    // nRecords records of the descriptor's type that lie one after the other.
    void WriteRequestLog(const char *pszName, int nResult, const void *pRecords, int nRecords,
                         const CFieldDescriptor *pDescriptor);
    void SendPendingLogins();
    void SendLogin(TPendingLogin *pPending);
    void Subscribe(uint16_t wSeries, std::unique_ptr<CUserFlow> &pFlow, const char *pszName,
                   int nResumeType);
    void ApplyLoginResponse(CFtdcPackage *pPackage);
    // Sets the counts of the start-number package's series; false, with
    // nothing changed, when one of them is negative.
    bool ApplyStartNumbers(CFtdcPackage *pPackage);
    CUserApiCallback *Callback() const {
        return m_pCallback.load();
    }

    CWorkerReactor *m_pReactor;  // owned; destroyed after the engine by Release
    std::atomic<CUserApiCallback *> m_pCallback;
    CFtdcPackage m_requestPackage;
    CMutex m_requestLock;
    FILE *m_pRequestLog;  // under the request lock
    CApiDispatcher m_dispatcher;
    CDiagnosticLog m_diagnosticLog;
    std::unique_ptr<CLockedCachedFlow> m_pDialogFlow;  // under the request lock
    std::unique_ptr<CLockedCachedFlow> m_pQueryFlow;
    std::unique_ptr<CUserFlow> m_pPrivateFlow;
    std::unique_ptr<CUserFlow> m_pUserFlow;
    std::unique_ptr<CUserFlow> m_pPublicFlow;
    std::unique_ptr<CUserFlow> m_pForQuoteFlow;
    std::map<uint16_t, std::unique_ptr<CUserFlow>> m_numberedFlows;  // under the request lock
    std::map<int, std::unique_ptr<CTopicReceiver>> m_receivers;      // under the request lock
    std::atomic<unsigned int> m_nSessionId;
    std::string m_flowPath;
    std::atomic<unsigned int> m_nHeartbeatTimeout;
    CResumeFile m_resumeFile;
    bool m_bTopicSubscribed;  // under the request lock
    std::string m_name;
    std::unique_ptr<CPipeEventHandler> m_pWakeUp;
    CFtdcPackage m_loginPackage;  // worker thread
    CMacAddressCache m_macAddresses;
    std::vector<TPendingLogin> m_pendingLogins;  // under the request lock
    // The topics the last login sent on this connection asked from 0: once it
    // succeeds their counts start at 0, so that the front's packages from 1
    // are taken, unless a start number has come for them meanwhile. Worker
    // thread.
    std::vector<uint16_t> m_restartedSeries;

    std::mutex m_initLock;  // serialises Init
    bool m_bInitialised;    // under m_initLock
    std::atomic<bool> m_bWorkerStarted;
    // From the start of a Release on: connections that complete are closed.
    std::atomic<bool> m_bReleasing;
    std::function<void()> m_onFreed;
    std::mutex m_joinLock;  // orders what Join reads of the engine before Free
    const std::shared_ptr<TWorkerEnd> m_pWorkerEnd;
};
