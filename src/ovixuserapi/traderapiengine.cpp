#include "ovixuserapi/traderapiengine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "ftdcprotocol/ftdfields.h"
#include "ftdcprotocol/ftdpackagedefines.h"
#include "network/channel.h"
#include "sslnetwork/sslnetworkfactory.h"
#include "tcpnetwork/tcpnetworkfactory.h"
#include "utility/convertpath.h"
#include "utility/dateutil.h"

static const int REQUEST_FLOW_MESSAGES = 10000;
static const int REQUEST_FLOW_BLOCK = 10000;
static const char RESUME_FILE_SUFFIX[] = "resume.con";

// Makes the flow path's missing directories and opens the resume file for
// appending, which creates it when missing: a path that cannot take the
// engine's files is found here, not at the first topic file. False, with the
// reason on standard error, when it cannot.
static bool PrepareFlowPath(const char *pszFlowPath, const std::string &resumePath) {
    if (!MakeDirectoriesOf(resumePath.c_str())) {
        std::fprintf(stderr,
                     "CreateFtdcTraderApi: flow path \"%s\": its directory cannot be made\n",
                     pszFlowPath);
        return false;
    }
    FILE *pFile = OpenConvertedFile(resumePath.c_str(), "ab");
    if (pFile == nullptr) {
        const int nError = errno;
        std::fprintf(stderr, "CreateFtdcTraderApi: flow path \"%s\": %s cannot be written: %s\n",
                     pszFlowPath, resumePath.c_str(), std::strerror(nError));
        return false;
    }
    std::fclose(pFile);
    return true;
}

CTraderApiEngine *CTraderApiEngine::Create(const char *pszFlowPath, const char *pszName,
                                           const CClockSource *pClockSource) {
    const char *pszPath = pszFlowPath != nullptr ? pszFlowPath : "";
    if (!PrepareFlowPath(pszPath, std::string(pszPath) + pszName + RESUME_FILE_SUFFIX)) {
        return nullptr;
    }
    // Named so that a static link takes the TCP factory in (the TLS one is
    // named by SetCertificateFiles); both registered when the program loaded.
    CTcpNetworkFactory::GetTcpInstance();
    std::unique_ptr<CWorkerReactor> pReactor(new CWorkerReactor(pClockSource));
    CTraderApiEngine *pEngine = new CTraderApiEngine(pReactor.get(), pszPath, pszName);
    pReactor.release();  // the engine's from here on
    return pEngine;
}

CTraderApiEngine::CTraderApiEngine(CWorkerReactor *pReactor, const char *pszFlowPath,
                                   const char *pszName)
    : CNameServerSessionFactory(pReactor, 1),
      m_pReactor(pReactor),
      m_pCallback(nullptr),
      m_pRequestLog(nullptr),
      m_dispatcher(pReactor),
      m_diagnosticLog(pReactor->GetClockSource()),
      m_nSessionId(0),
      m_flowPath(pszFlowPath != nullptr ? pszFlowPath : ""),
      m_nHeartbeatTimeout(10),
      m_resumeFile(m_flowPath + pszName + RESUME_FILE_SUFFIX),
      m_bTopicSubscribed(false),
      m_name(pszName),
      m_bInitialised(false),
      m_bWorkerStarted(false),
      m_bReleasing(false),
      m_pWorkerEnd(std::make_shared<TWorkerEnd>()) {
    m_requestPackage.Allocate(4000, 1000);
    m_loginPackage.Allocate(4000, 1000);
    m_receivers[DIALOG_SERIES].reset(new CTopicReceiver(this, DIALOG_SERIES, nullptr));
    m_receivers[DIALOG_SERIES]->SetRateLimits(200, 500, 0);
    m_receivers[QUERY_SERIES].reset(new CTopicReceiver(this, QUERY_SERIES, nullptr));
    m_receivers[QUERY_SERIES]->SetRateLimits(1, 1, 30);
}

CTraderApiEngine::~CTraderApiEngine() {
    // The sessions go first: they refer to the flows and receivers below.
    Stop();
    if (m_pRequestLog != nullptr) {
        std::fclose(m_pRequestLog);
    }
}

void CTraderApiEngine::Release(std::function<void()> onFreed) {
    if (m_bReleasing.exchange(true)) {
        return;  // from a callback of the Release under way
    }
    m_onFreed = std::move(onFreed);
    if (m_pReactor->IsCurrentThread()) {
        // Handlers of this very loop are on the stack: the loop ends after
        // this iteration and the worker finishes the release after it.
        m_pReactor->ReleaseAfterLoop(this);
        m_pReactor->Stop();
        return;
    }
    // Stop waits until the loop has taken the stop event and Join until the
    // thread has ended: no event of the worker runs after them. The connect
    // thread goes next; a result it still hands over runs on it, and a
    // connection it made is closed (CreateSession). The live session is
    // closed last, on this thread.
    m_pReactor->Stop();
    const int nJoinResult = m_pReactor->Join() ? 1 : 0;
    Stop();
    Free(this, nJoinResult);
}

void CTraderApiEngine::CWorkerReactor::OnStopped() {
    if (m_pReleased != nullptr) {
        // Frees this reactor too: nothing of it is touched afterwards.
        CTraderApiEngine *pEngine = m_pReleased;
        pEngine->Stop();
        Free(pEngine, 0);
    }
}

void CTraderApiEngine::Free(CTraderApiEngine *pEngine, int nJoinResult) {
    std::shared_ptr<TWorkerEnd> pEnd;
    {
        std::lock_guard<std::mutex> guard(pEngine->m_joinLock);
        pEnd = pEngine->m_pWorkerEnd;
    }
    std::function<void()> onFreed = std::move(pEngine->m_onFreed);
    CWorkerReactor *pReactor = pEngine->m_pReactor;
    delete pEngine;
    delete pReactor;
    if (onFreed) {
        onFreed();
    }
    {
        std::lock_guard<std::mutex> guard(pEnd->lock);
        pEnd->bEnded = true;
        pEnd->nResult = nJoinResult;
    }
    pEnd->ended.notify_all();
}

void CTraderApiEngine::Init(int nWakeUpPortBase) {
    std::lock_guard<std::mutex> guard(m_initLock);
    if (m_bInitialised) {
        return;  // the running worker keeps its wake-up pair
    }
    // Each step is made once: when memory or a thread could not be had, the
    // next Init takes up where this one stopped.
    if (m_pWakeUp == nullptr) {
        m_pWakeUp.reset(new CPipeEventHandler(m_pReactor, nWakeUpPortBase));
    }
    if (!m_bWorkerStarted) {
        m_bWorkerStarted = m_pReactor->Create();
        if (!m_bWorkerStarted) {
            return;
        }
    }
    // No callback can come before Start has made its first pass, so none can
    // wait for the lock held here.
    Start();
    m_bInitialised = GetConnectReactor()->IsRunning();
}

int CTraderApiEngine::Join() {
    std::shared_ptr<TWorkerEnd> pEnd;
    {
        // Free takes the lock before it frees: this look at the engine is
        // over by then.
        std::lock_guard<std::mutex> guard(m_joinLock);
        if (!m_bWorkerStarted || m_pReactor->IsCurrentThread()) {
            return 1;
        }
        pEnd = m_pWorkerEnd;
    }
    // Only the shared end is touched from here on: the engine may be freed
    // at any moment.
    std::unique_lock<std::mutex> lock(pEnd->lock);
    pEnd->ended.wait(lock, [&pEnd] { return pEnd->bEnded; });
    return pEnd->nResult;
}

const char *CTraderApiEngine::GetTradingDay() {
    return m_resumeFile.GetTradingDay();
}

void CTraderApiEngine::SetCallback(CUserApiCallback *pCallback) {
    m_pCallback = pCallback;
    m_dispatcher.SetCallback(pCallback);
}

int CTraderApiEngine::SetCertificateFiles(const char *pszCertFileName, const char *pszKeyFileName,
                                          const char *pszCaFileName,
                                          const char *pszKeyFilePassword) {
    return CSslNetworkFactory::GetSslInstance()->SetCertificateFiles(
        pszCertFileName, pszKeyFileName, pszCaFileName, pszKeyFilePassword);
}

void CTraderApiEngine::SetHeartbeatTimeout(unsigned int nSeconds) {
    m_nHeartbeatTimeout = nSeconds;
}

int CTraderApiEngine::OpenResponseLog(const char *pszFileName) {
    return m_dispatcher.OpenResponseLog(pszFileName);
}

int CTraderApiEngine::OpenDiagnosticLog(const char *pszFileName) {
    return m_diagnosticLog.Open(pszFileName);
}

void CTraderApiEngine::OnConnectAttempt(const char *pszLocation, const char *pszFailure) {
    m_diagnosticLog.WriteAttempt(pszLocation, pszFailure);
}

void CTraderApiEngine::OnChannelMade(CChannel *pChannel) {
    m_macAddresses.Refresh(pChannel->GetLocalName());
}

void CTraderApiEngine::OnNameServerLine(const char *pszLine, const char *pszFault) {
    m_diagnosticLog.WriteNameServerLine(pszLine, pszFault);
}

void CTraderApiEngine::Subscribe(uint16_t wSeries, std::unique_ptr<CUserFlow> &pFlow,
                                 const char *pszName, int nResumeType) {
    CMutexGuard guard(m_requestLock);
    m_bTopicSubscribed = true;
    if (pFlow == nullptr) {
        pFlow.reset(new CUserFlow(pszName, m_flowPath.c_str(), true));
    }
    std::unique_ptr<CTopicReceiver> &pReceiver = m_receivers[wSeries];
    if (pReceiver == nullptr) {
        pReceiver.reset(new CTopicReceiver(this, wSeries, pFlow.get()));
    }
    pReceiver->SetResumeType(nResumeType);
}

void CTraderApiEngine::SubscribePrivate(int nResumeType) {
    Subscribe(2, m_pPrivateFlow, "Private", nResumeType);
}

void CTraderApiEngine::SubscribePublic(int nResumeType) {
    Subscribe(3, m_pPublicFlow, "Public", nResumeType);
}

void CTraderApiEngine::SubscribeUser(int nResumeType) {
    Subscribe(5, m_pUserFlow, "User", nResumeType);
}

void CTraderApiEngine::SubscribeForQuote(int nResumeType) {
    Subscribe(6, m_pForQuoteFlow, "ForQuote", nResumeType);
}

int CTraderApiEngine::SubscribeSeries(int nSeries, int nResumeType) {
    if (nSeries < 1 || nSeries > 0xFFFF || nSeries == DIALOG_SERIES || nSeries == QUERY_SERIES) {
        return -1;
    }
    char szName[16];
    std::snprintf(szName, sizeof(szName), "%08x", static_cast<unsigned int>(nSeries));
    const uint16_t wSeries = static_cast<uint16_t>(nSeries);
    CMutexGuard guard(m_requestLock);
    Subscribe(wSeries, m_numberedFlows[wSeries], szName, nResumeType);
    return 0;
}

CSession *CTraderApiEngine::CreateSession(CChannel *pChannel, int /*nId*/) {
    if (m_bReleasing) {
        // Completed while the object is released (on the connect thread once
        // the worker has stopped): no session, and no callback.
        pChannel->Disconnect();
        delete pChannel;
        return nullptr;
    }
    CFtdcSession *pSession = new CFtdcSession(m_pReactor, pChannel);
    {
        CMutexGuard guard(m_requestLock);
        m_pDialogFlow.reset(
            new CLockedCachedFlow(false, REQUEST_FLOW_MESSAGES, REQUEST_FLOW_BLOCK));
        m_pDialogFlow->SetAppendListener(m_pWakeUp.get());
        m_pQueryFlow.reset(new CLockedCachedFlow(false, REQUEST_FLOW_MESSAGES, REQUEST_FLOW_BLOCK));
        pSession->Publish(m_pDialogFlow.get(), DIALOG_SERIES, 0);
        pSession->Publish(m_pQueryFlow.get(), QUERY_SERIES, 0);
        for (auto &entry : m_receivers) {
            pSession->RegisterSubscriber(entry.second.get());
        }
    }
    pSession->SetPackageHandler(this);
    if (m_nHeartbeatTimeout != 0) {
        pSession->SetReadTimeout(m_nHeartbeatTimeout);
    }
    return pSession;
}

void CTraderApiEngine::OnSessionConnected(CSession *pSession) {
    {
        CMutexGuard guard(m_requestLock);  // a subscription may add to the map meanwhile
        for (int nSeries : {DIALOG_SERIES, QUERY_SERIES}) {
            m_receivers[nSeries]->ResetFlowControl();
            m_receivers[nSeries]->SetStartSequence(0);
        }
    }
    m_restartedSeries.clear();  // a login of the last connection
    m_nSessionId = pSession->GetSessionID();
    CNameServerSessionFactory::OnSessionConnected(pSession);
    if (CUserApiCallback *pCallback = Callback()) {
        pCallback->OnConnectionUp();
    }
}

void CTraderApiEngine::OnSessionDisconnected(CSession *pSession, int nReason) {
    // The request flows leave the engine under the request lock, so that no
    // request appends to them once they go; the callback runs without the
    // lock, so that no request waits for it, and requests from then on
    // return -1. The flows go after the callback, before the session.
    std::unique_ptr<CLockedCachedFlow> pDialogFlow;
    std::unique_ptr<CLockedCachedFlow> pQueryFlow;
    {
        CMutexGuard guard(m_requestLock);
        m_diagnosticLog.WriteLoss(nReason);
        CNameServerSessionFactory::OnSessionDisconnected(pSession, nReason);
        m_nSessionId = 0;
        pDialogFlow = std::move(m_pDialogFlow);
        pQueryFlow = std::move(m_pQueryFlow);
    }
    if (CUserApiCallback *pCallback = Callback()) {
        pCallback->OnConnectionLost(nReason);
    }
}

void CTraderApiEngine::OnSessionWarning(CSession * /*pSession*/, int nEventId, int nParam) {
    if (nEventId != SESSION_WARNING_HEARTBEAT) {
        return;
    }
    if (CUserApiCallback *pCallback = Callback()) {
        pCallback->OnHeartBeatWarning(nParam);
    }
}

int CTraderApiEngine::HandlePackage(CFtdcPackage *pPackage, CFtdcSession *pSession) {
    switch (pPackage->GetTID()) {
        case TID_RspUserLogin:
            ApplyLoginResponse(pPackage);
            break;
        case TID_RtnDisseminationStart:
            if (!ApplyStartNumbers(pPackage)) {
                pSession->SendEvent(SESSION_REASON_BAD_FTDC, 0, nullptr);
                return -1;  // the session is gone
            }
            break;
        case TID_RtnDepthMarketData:
            Dispatch(pPackage, static_cast<int>(pPackage->GetRequestId()));
            break;
        default:
            Dispatch(pPackage, pPackage->GetSequenceSeries());
            break;
    }
    return 0;
}

// A successful login stores the trading day, and a new trading day starts
// every topic again from 0, as does a login that asked the topic from 0: a
// front that sends no start number then replays it from 1, which the count
// of an earlier run would otherwise drop. A login response without its two
// fields is dropped.
void CTraderApiEngine::ApplyLoginResponse(CFtdcPackage *pPackage) {
    CFTDOvixRspUserLoginField login;
    CFTDOvixRspInfoField info;
    if (pPackage->GetSingleField(DescriptorOf<CFTDOvixRspUserLoginField>(), &login) < 1 ||
        pPackage->GetSingleField(DescriptorOf<CFTDOvixRspInfoField>(), &info) < 1) {
        return;
    }
    if (info.ErrorID == 0) {
        login.TradingDay[sizeof(login.TradingDay) - 1] = '\0';
        m_resumeFile.Update(login.TradingDay, login.DataCenterID);
        const uint16_t wPhase = static_cast<uint16_t>(DayNumber(m_resumeFile.GetTradingDay()));
        CMutexGuard guard(m_requestLock);
        for (auto &entry : m_receivers) {
            if (entry.first != DIALOG_SERIES && entry.first != QUERY_SERIES) {
                entry.second->SetCommPhaseNo(wPhase);
            }
        }
        for (uint16_t wSeries : m_restartedSeries) {
            m_receivers[wSeries]->SetStartSequence(0);
        }
        m_restartedSeries.clear();
    }
    Dispatch(pPackage, pPackage->GetSequenceSeries());
}

void CTraderApiEngine::LogDroppedPackage(const CFtdcPackage *pPackage, int nTopic,
                                         long long nExpected) {
    m_dispatcher.LogDroppedPackage(pPackage, nTopic, nExpected);
}

void CTraderApiEngine::Dispatch(CFtdcPackage *pPackage, int nTopic) {
    if (pPackage->GetTID() != TID_RtnDisseminationStart) {
        m_dispatcher.Dispatch(pPackage, nTopic);
        return;
    }
    // Start numbers that came inside a series: the layers below go on with
    // the packages behind them, so the session is closed after this turn.
    if (!ApplyStartNumbers(pPackage)) {
        if (CSession *pSession = GetSession(m_nSessionId)) {
            pSession->PostEvent(SESSION_REASON_BAD_FTDC, 0, nullptr);
        }
    }
}

bool CTraderApiEngine::ApplyStartNumbers(CFtdcPackage *pPackage) {
    const CFieldDescriptor *pDescriptor = DescriptorOf<CFTDOvixDisseminationField>();
    std::vector<std::pair<CTopicReceiver *, int>> starts;
    CMutexGuard guard(m_requestLock);
    for (CFieldIterator it = pPackage->GetFieldIterator(pDescriptor); !it.IsEnd(); it.Next()) {
        CFTDOvixDisseminationField start;
        it.RetrieveField(pDescriptor, &start);
        auto receiver = m_receivers.find(start.SequenceSeries);
        if (receiver == m_receivers.end()) {
            continue;  // a series not subscribed
        }
        // -1 means "from the latest" only in a login; from the front a count
        // below 0 would make every later package look out of sequence.
        if (start.SequenceNo < 0) {
            return false;
        }
        starts.emplace_back(receiver->second.get(), start.SequenceNo);
    }
    for (const std::pair<CTopicReceiver *, int> &start : starts) {
        start.first->SetStartSequence(start.second);
        // The front's number holds over the restart a pending login asked for.
        const uint16_t wSeries = start.first->GetSequenceSeries();
        m_restartedSeries.erase(
            std::remove(m_restartedSeries.begin(), m_restartedSeries.end(), wSeries),
            m_restartedSeries.end());
    }
    return true;
}
