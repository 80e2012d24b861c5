#include "channelprotocol/protocol.h"

#include <algorithm>

CProtocol::CProtocol(CReactor *pReactor, int nHeaderSize, CPackage *pRecvPackage,
                     CPackage *pSendPackage)
    : CEventHandler(pReactor),
      m_pRecvPackage(pRecvPackage),
      m_pSendPackage(pSendPackage),
      m_nHeaderReserve(nHeaderSize),
      m_nActiveId(0),
      m_pDefaultUpper(nullptr),
      m_pErrorHandler(nullptr) {}

CProtocol::~CProtocol() {
    while (!m_lowers.empty()) {
        DetachLower(m_lowers.back());
    }
    // Uppers still attached must not keep a pointer to this layer.
    for (CProtocol *pUpper : m_uppers) {
        pUpper->m_lowers.erase(std::remove(pUpper->m_lowers.begin(), pUpper->m_lowers.end(), this),
                               pUpper->m_lowers.end());
    }
}

int CProtocol::Pop(CPackage *pData, CProtocol * /*pLower*/) {
    int nResult = 0;
    while (pData->Length() > 0) {
        m_pRecvPackage->Attach(pData);
        const int nLength = m_pRecvPackage->ValidPackage();
        if (nLength < 0) {
            if (nLength != -1) {
                // The error handler may destroy the whole stack: touch nothing.
                OnRecvErrorPackage(pData);
                return nLength;
            }
            break;  // the rest of a package has not arrived yet
        }
        nResult = OnRecvPackage(m_pRecvPackage.get());
        if (nResult < 0) {
            return nResult;
        }
        pData->Pop(nLength);
    }
    // The receive package keeps its share of the buffer it last looked at
    // (the buffer lives until its last share goes): the next data mostly
    // comes in the same buffer, and attaching to it again is then a copy of
    // the window.
    return nResult;
}

void CProtocol::AttachLower(CProtocol *pLower, int nActiveId) {
    m_nActiveId = nActiveId;
    m_nHeaderReserve += pLower->m_nHeaderReserve;
    if (std::find(m_lowers.begin(), m_lowers.end(), pLower) == m_lowers.end()) {
        m_lowers.push_back(pLower);
        pLower->m_uppers.push_back(this);
    }
}

void CProtocol::DetachLower(CProtocol *pLower) {
    auto it = std::find(m_lowers.begin(), m_lowers.end(), pLower);
    if (it == m_lowers.end()) {
        return;
    }
    m_lowers.erase(it);
    // This layer's own entry: another upper may share its active id.
    auto upper = std::find(pLower->m_uppers.begin(), pLower->m_uppers.end(), this);
    if (upper != pLower->m_uppers.end()) {
        pLower->m_uppers.erase(upper);
    }
}

int CProtocol::Push(CPackage *pPackage, CProtocol *pUpper) {
    const int nResult = MakePackage(pPackage, pUpper);
    if (nResult < 0) {
        return nResult;
    }
    for (CProtocol *pLower : m_lowers) {
        pLower->Send(pPackage, this);
    }
    return 0;
}

int CProtocol::OnRecvPackage(CPackage *pPackage) {
    const int nActiveId = pPackage->GetActiveID();
    for (CProtocol *pUpper : m_uppers) {
        if (pUpper->m_nActiveId == nActiveId) {
            return pUpper->Pop(pPackage, this);
        }
    }
    if (m_pDefaultUpper != nullptr) {
        return m_pDefaultUpper->Pop(pPackage, this);
    }
    return 0;
}

int CProtocol::Send(CPackage *pPackage, CProtocol *pUpper) {
    m_pSendPackage->Attach(pPackage);
    const int nResult = Push(m_pSendPackage.get(), pUpper);
    m_pSendPackage->Release();
    return nResult;
}

int CProtocol::MakePackage(CPackage *pPackage, CProtocol * /*pUpper*/) {
    return pPackage->MakePackage();
}

void CProtocol::NotifyError(int nEventId, int nParam, void *pParam) {
    if (m_pErrorHandler != nullptr) {
        m_pErrorHandler->SendEvent(nEventId, nParam, pParam);
    }
}
