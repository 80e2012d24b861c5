#include "ovixtraderapi/traderapifacade.h"

#include <atomic>
#include <new>

#include "ovixuserapi/apiversion.h"

// Process-wide: numbers the Init calls of every API object, so that each
// gets its own wake-up port base (39901 for the first).
static std::atomic<int> g_nInitCount{39900};

CTraderApiFacade::CTraderApiFacade(const char *pszFlowPath)
    : m_pEngine(CTraderApiEngine::Create(pszFlowPath, "TraderApi")), m_pSpi(nullptr) {
    m_pEngine->SetCallback(this);
}

void CTraderApiFacade::Release() {
    m_pEngine->Release();
    m_pEngine = nullptr;
    delete this;
}

void CTraderApiFacade::Init() {
    m_pEngine->Init(++g_nInitCount);
}

void CTraderApiFacade::SetCallback(COvixFtdcTraderCallback *pSpi) {
    m_pSpi = pSpi;
}

COvixFtdcTraderApi *COvixFtdcTraderApi::CreateFtdcTraderApi(const char *pszFlowPath) {
    return new (std::nothrow) CTraderApiFacade(pszFlowPath != nullptr ? pszFlowPath : "");
}

const char *COvixFtdcTraderApi::GetVersion(int &nMajorVersion, int &nMinorVersion) {
    nMajorVersion = API_MAJOR_VERSION;
    nMinorVersion = API_MINOR_VERSION;
    return API_VERSION_TEXT;
}
