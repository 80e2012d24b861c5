#include "ftdcprotocol/nameserversessionfactory.h"

#include <string>

#include "datastruct/package.h"
#include "network/servicename.h"

CNameServerSessionFactory::CNameServerSessionFactory(CReactor *pReactor, int nMaxSessions)
    : CSessionFactory(pReactor, nMaxSessions),
      m_bNameServerMode(false),
      m_pNameServerConnector(new CSessionConnector(GetConnectReactor(), this)),
      m_pNameServerSession(nullptr),
      m_watcher(this) {
    SetShuffle(false);
}

CNameServerSessionFactory::~CNameServerSessionFactory() {
    // The base stops the connect thread only after this part is gone; a
    // result handed over meanwhile would reach a half-destroyed factory.
    GetConnectReactor()->Stop();
    GetConnectReactor()->Join();
    if (m_pNameServerSession != nullptr) {
        CNameServerSession *pSession = m_pNameServerSession;
        m_pNameServerSession = nullptr;
        pSession->Disconnect(SESSION_REASON_ORDERLY);
    }
}

bool CNameServerSessionFactory::AddNameServer(const char *pszLocation) {
    return m_pNameServerConnector->AddEntry(pszLocation, 0);
}

void CNameServerSessionFactory::OnTimer(int nTimerId) {
    if (nTimerId != TIMER_CONNECT || !m_bNameServerMode) {
        CSessionFactory::OnTimer(nTimerId);
        return;
    }
    KillTimer(TIMER_CONNECT);
    if (m_pNameServerSession != nullptr || m_pNameServerConnector->InPass()) {
        return;
    }
    m_pNameServerConnector->Start(true);
}

int CNameServerSessionFactory::HandleEvent(int nEventId, int nParam, void *pParam) {
    if (nEventId == EVENT_CONNECT_RESULT && m_bNameServerMode) {
        HandleNameServerResult(static_cast<CChannel *>(pParam));
        return 0;
    }
    if (nEventId == EVENT_RECONNECT_LATER) {
        m_bNameServerMode = !m_bNameServerMode;
        if (!m_bNameServerMode) {
            // Back from the name servers: the fronts are tried at once.
            OnTimer(TIMER_CONNECT);
            return 0;
        }
    }
    return CSessionFactory::HandleEvent(nEventId, nParam, pParam);
}

void CNameServerSessionFactory::HandleNameServerResult(CChannel *pChannel) {
    if (pChannel != nullptr) {
        CSessionConnector::TEntry *pEntry = m_pNameServerConnector->GetCurrentEntry();
        if (pEntry != nullptr) {
            pEntry->pChannel = pChannel;
        }
        CNameServerSession *pSession = new CNameServerSession(GetReactor(), pChannel);
        GetReactor()->RegisterIO(pSession);
        pSession->SetTextHandler(this);
        pSession->SetCallback(&m_watcher);
        m_pNameServerSession = pSession;
    }
    if (m_pNameServerSession != nullptr) {
        m_pNameServerConnector->EndPass();
    } else {
        m_pNameServerConnector->ConnectNext();
    }
}

int CNameServerSessionFactory::HandleText(CPackage *pPackage, CNameServerSession *pSession) {
    GetConnector()->ClearEntries();
    const char *pText = pPackage->Data();
    const int nLength = pPackage->Length();
    std::string line;
    for (int i = 0; i <= nLength; i++) {
        const char ch = i < nLength ? pText[i] : '\0';
        if (ch != '\r' && ch != '\n' && ch != '\0') {
            line += ch;
            continue;
        }
        line.erase(line.find_last_not_of(" \t") + 1);  // trailing blanks are no part of it
        // The answer is outside input: a malformed line is skipped quietly.
        if (!line.empty()) {
            const char *pszFault = CServiceName::CheckConnectLocation(line.c_str());
            if (pszFault == nullptr) {
                AddConnectAddress(line.c_str(), 0);
            }
            OnNameServerLine(line.c_str(), pszFault);
        }
        line.clear();
    }

    // Forgotten first, so that its end below is not taken for a failure.
    if (pSession == m_pNameServerSession) {
        m_pNameServerSession = nullptr;
    }
    // Posts the end of the name-server pass: a front pass starts at once.
    m_pNameServerConnector->OnChannelDisconnected(pSession->GetChannel());
    pSession->Disconnect(SESSION_REASON_ORDERLY);
    return -1;
}

void CNameServerSessionFactory::OnNameServerSessionEnded(CSession *pSession) {
    if (pSession != m_pNameServerSession) {
        return;
    }
    // As if it had answered with nothing, but the fronts stay registered.
    m_pNameServerSession = nullptr;
    m_pNameServerConnector->OnChannelDisconnected(pSession->GetChannel());
}

void CNameServerSessionFactory::CNameServerWatcher::OnSessionDisconnected(CSession *pSession,
                                                                          int /*nReason*/) {
    m_pFactory->OnNameServerSessionEnded(pSession);
}
