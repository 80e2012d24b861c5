#include "ovixuserapi/traderapiengine.h"

#include "ftdcprotocol/ftdfields.h"
#include "ftdcprotocol/ftdpackagedefines.h"
#include "sslnetwork/sslnetworkfactory.h"
#include "utility/dateutil.h"

static const int REQUEST_FLOW_MESSAGES = 10000;
static const int REQUEST_FLOW_BLOCK = 10000;

CTraderApiEngine *CTraderApiEngine::Create(const char *pszFlowPath, const char *pszName,
                                           const CClockSource *pClockSource) {
    return new CTraderApiEngine(new CSelectReactor(pClockSource), pszFlowPath, pszName);
}

CTraderApiEngine::CTraderApiEngine(CSelectReactor *pReactor, const char *pszFlowPath,
                                   const char *pszName)
    : CNameServerSessionFactory(pReactor, 1),
      m_pReactor(pReactor),
      m_pCallback(nullptr),
      m_pRequestLog(nullptr),
      m_dispatcher(pReactor),
      m_nSessionId(0),
      m_flowPath(pszFlowPath != nullptr ? pszFlowPath : ""),
      m_nHeartbeatTimeout(10),
      m_resumeFile(m_flowPath + pszName + "resume.con"),
      m_bTopicSubscribed(false),
      m_name(pszName) {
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

void CTraderApiEngine::Release() {
    CSelectReactor *pReactor = m_pReactor;
    pReactor->Stop();
    pReactor->Join();
    delete this;
    delete pReactor;
}

void CTraderApiEngine::Init(int nWakeUpPortBase) {
    m_pWakeUp.reset(new CPipeEventHandler(m_pReactor, nWakeUpPortBase));
    m_pReactor->Create();
    Start();
}

int CTraderApiEngine::Join() {
    return m_pReactor->Join() ? 1 : 0;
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

CSession *CTraderApiEngine::CreateSession(CChannel *pChannel, int /*nId*/) {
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
    m_nSessionId = pSession->GetSessionID();
    CNameServerSessionFactory::OnSessionConnected(pSession);
    if (CUserApiCallback *pCallback = Callback()) {
        pCallback->OnConnectionUp();
    }
}

void CTraderApiEngine::OnSessionDisconnected(CSession *pSession, int nReason) {
    // Held throughout, so that no request appends to a flow being destroyed.
    CMutexGuard guard(m_requestLock);
    CNameServerSessionFactory::OnSessionDisconnected(pSession, nReason);
    m_nSessionId = 0;
    if (CUserApiCallback *pCallback = Callback()) {
        pCallback->OnConnectionLost(nReason);
    }
    m_pDialogFlow.reset();
    m_pQueryFlow.reset();
}

void CTraderApiEngine::OnSessionWarning(CSession * /*pSession*/, int nEventId, int nParam) {
    if (nEventId != SESSION_WARNING_HEARTBEAT) {
        return;
    }
    if (CUserApiCallback *pCallback = Callback()) {
        pCallback->OnHeartBeatWarning(nParam);
    }
}

int CTraderApiEngine::HandlePackage(CFtdcPackage *pPackage, CFtdcSession * /*pSession*/) {
    switch (pPackage->GetTID()) {
        case TID_RspUserLogin:
            ApplyLoginResponse(pPackage);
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
// every topic again from 0. A login response without its two fields is
// dropped.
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
    const CFieldDescriptor *pDescriptor = DescriptorOf<CFTDOvixDisseminationField>();
    CMutexGuard guard(m_requestLock);
    for (CFieldIterator it = pPackage->GetFieldIterator(pDescriptor); !it.IsEnd(); it.Next()) {
        CFTDOvixDisseminationField start;
        it.RetrieveField(pDescriptor, &start);
        auto receiver = m_receivers.find(start.SequenceSeries);
        if (receiver != m_receivers.end()) {
            receiver->second->SetStartSequence(start.SequenceNo);
        }
    }
}
