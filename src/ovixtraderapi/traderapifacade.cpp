#include "ovixtraderapi/traderapifacade.h"

#include <atomic>
#include <new>

#include "ovixuserapi/apiversion.h"

// Process-wide: numbers the Init calls of every API object, so that each
// gets its own wake-up port base (39901 for the first).
static std::atomic<int> g_nInitCount{39900};

CTraderApiFacade *CTraderApiFacade::Create(const char *pszFlowPath) {
    CTraderApiEngine *pEngine = CTraderApiEngine::Create(pszFlowPath, "TraderApi");
    if (pEngine == nullptr) {
        return nullptr;
    }
    CTraderApiFacade *pFacade = new (std::nothrow) CTraderApiFacade(pEngine);
    if (pFacade == nullptr) {
        pEngine->Release(nullptr);
    }
    return pFacade;
}

CTraderApiFacade::CTraderApiFacade(CTraderApiEngine *pEngine)
    : m_pEngine(pEngine), m_pSpi(nullptr) {
    m_pEngine->SetCallback(this);
}

void CTraderApiFacade::Release() {
    NoThrow([&] {
        if (m_pEngine->IsWorkerThread()) {
            // From a callback: the engine finishes once the callback has
            // returned, and nothing reaches the application after Release.
            m_pSpi = nullptr;
        }
        m_pEngine->Release([this] { delete this; });
    });
}

void CTraderApiFacade::Init() {
    NoThrow([&] { m_pEngine->Init(++g_nInitCount); });
}

void CTraderApiFacade::SetCallback(COvixFtdcTraderCallback *pSpi) {
    m_pSpi = pSpi;
}

COvixFtdcTraderApi *COvixFtdcTraderApi::CreateFtdcTraderApi(const char *pszFlowPath) {
    try {
        return CTraderApiFacade::Create(pszFlowPath);
    } catch (...) {
        return nullptr;  // memory ran out; what was made is freed again
    }
}

const char *COvixFtdcTraderApi::GetVersion(int &nMajorVersion, int &nMinorVersion) {
    nMajorVersion = API_MAJOR_VERSION;
    nMinorVersion = API_MINOR_VERSION;
    return API_VERSION_TEXT;
}
