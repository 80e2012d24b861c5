// The engine behind the trader API: it owns the worker reactor, is the
// session factory for the one connection to a front (with name servers),
// packs and queues the application's requests under one request lock, keeps
// the topic receivers with their count files and the resume file, and turns
// session events and packages into callbacks. Requests come from any thread;
// everything else runs on the worker thread. Created by Create, ended by
// Release (never deleted otherwise).
#pragma once

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "datastruct/lockedcachedflow.h"
#include "event/mutex.h"
#include "event/pipeeventhandler.h"
#include "event/selectreactor.h"
#include "ftdcprotocol/ftdcsession.h"
#include "ftdcprotocol/nameserversessionfactory.h"
#include "ovixuserapi/apidispatcher.h"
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
    // must outlive the engine); files are kept under pszFlowPath.
    static CTraderApiEngine *Create(const char *pszFlowPath, const char *pszName,
                                    const CClockSource *pClockSource = CClockSource::System());
    // Stops the worker thread, closes the connection and frees the engine.
    void Release();

    // Starts the worker thread and the connection to the fronts; the wake-up
    // pair is built on nWakeUpPortBase (plus the process id modulo 50).
    void Init(int nWakeUpPortBase);
    // 0 when the worker thread ended, 1 when there was none or the wait failed.
    int Join();
    const char *GetTradingDay();
    void AddFront(const char *pszAddress) { AddConnectAddress(pszAddress, 0); }
    void SetCallback(CUserApiCallback *pCallback);
    int SetCertificateFiles(const char *pszCertFileName, const char *pszKeyFileName,
                            const char *pszCaFileName, const char *pszKeyFilePassword);
    void SubscribePrivate(int nResumeType);
    void SubscribePublic(int nResumeType);
    void SubscribeUser(int nResumeType);
    void SubscribeForQuote(int nResumeType);
    void SetHeartbeatTimeout(unsigned int nSeconds);
    int OpenRequestLog(const char *pszFileName);
    int OpenResponseLog(const char *pszFileName);

    // Requests: 0 queued (the login: handed to the connection), -1 no
    // connection or a full queue, -2 too many awaiting their answer, -3 too
    // many in this second.
    int ReqUserLogin(CFTDOvixReqUserLoginField *pField, int nRequestID);
#define OVIX_ENGINE_REQUEST(name, field) int name(field *pField, int nRequestID);
#include "ovixuserapi/enginerequests.h"
#undef OVIX_ENGINE_REQUEST

    // Session factory and session callbacks (worker thread).
    int HandleEvent(int nEventId, int nParam, void *pParam) override;
    void OnSessionConnected(CSession *pSession) override;
    void OnSessionDisconnected(CSession *pSession, int nReason) override;
    void OnSessionWarning(CSession *pSession, int nEventId, int nParam) override;
    // Packages no topic receiver takes.
    int HandlePackage(CFtdcPackage *pPackage, CFtdcSession *pSession) override;
    // Start numbers are the engine's; everything else goes to the callbacks.
    void Dispatch(CFtdcPackage *pPackage, int nTopic) override;
    void LogDroppedPackage(const CFtdcPackage *pPackage, int nTopic, long long nExpected) override;

protected:
    CSession *CreateSession(CChannel *pChannel, int nId) override;

private:
    CTraderApiEngine(CSelectReactor *pReactor, const char *pszFlowPath, const char *pszName);
    ~CTraderApiEngine() override;

    template <class TField>
    int Request(const char *pszName, unsigned int nTid, const TField *pField, int nRequestID);
    int SendOnSeries(int nSeries, unsigned int nNowMilliseconds);
    // The line carries the wall-clock time at which it is written.
    void WriteRequestLog(const char *pszName, int nResult, const void *pRecord,
                         const CFieldDescriptor *pDescriptor);
    int SendLogin(CFTDOvixReqUserLoginField *pLogin, int nRequestID);
    void Subscribe(uint16_t wSeries, std::unique_ptr<CUserFlow> &pFlow, const char *pszName,
                   int nResumeType);
    void ApplyLoginResponse(CFtdcPackage *pPackage);
    CUserApiCallback *Callback() const {
        return m_pCallback.load();
    }

    CSelectReactor *m_pReactor;  // owned; destroyed after the engine by Release
    std::atomic<CUserApiCallback *> m_pCallback;
    CFtdcPackage m_requestPackage;
    CMutex m_requestLock;
    FILE *m_pRequestLog;  // under the request lock
    CApiDispatcher m_dispatcher;
    std::unique_ptr<CLockedCachedFlow> m_pDialogFlow;  // under the request lock
    std::unique_ptr<CLockedCachedFlow> m_pQueryFlow;
    std::unique_ptr<CUserFlow> m_pPrivateFlow;
    std::unique_ptr<CUserFlow> m_pUserFlow;
    std::unique_ptr<CUserFlow> m_pPublicFlow;
    std::unique_ptr<CUserFlow> m_pForQuoteFlow;
    std::map<int, std::unique_ptr<CTopicReceiver>> m_receivers;  // under the request lock
    std::atomic<unsigned int> m_nSessionId;
    std::string m_flowPath;
    std::atomic<unsigned int> m_nHeartbeatTimeout;
    CResumeFile m_resumeFile;
    bool m_bTopicSubscribed;  // under the request lock
    std::string m_name;
    std::unique_ptr<CPipeEventHandler> m_pWakeUp;
    CFtdcPackage m_loginPackage;  // worker thread
};
