#include "ftdcprotocol/nameserversessionfactory.h"

#include <string>

#include "datastruct/package.h"
#include "platform/ossocket.h"

// Whether a line of the name server's answer (its trailing blanks and tabs
// removed) is a front address that can be registered: "tcp" or "ssl", "://", a dotted IPv4 host,
// ":", a port from 1 to 65535, and optionally "/" with a rest. Registering anything else would end
// the process, and the answer is outside input.
static bool IsFrontLocation(const std::string &line) {
    const size_t nKindEnd = line.find("://");
    if (nKindEnd == std::string::npos) {
        return false;
    }
    const std::string kind = line.substr(0, nKindEnd);
    if (kind != "tcp" && kind != "ssl") {
        return false;
    }
    const size_t nHost = nKindEnd + 3;
    const size_t nColon = line.find(':', nHost);
    if (nColon == std::string::npos) {
        return false;
    }
    unsigned int nAddress = 0;
    if (!OsParseIpv4(line.substr(nHost, nColon - nHost).c_str(), &nAddress)) {
        return false;
    }
    size_t nPos = nColon + 1;
    long nPort = 0;
    int nDigits = 0;
    for (; nPos < line.size() && line[nPos] >= '0' && line[nPos] <= '9'; nPos++, nDigits++) {
        nPort = nPort * 10 + (line[nPos] - '0');
        if (nPort > 65535) {
            return false;
        }
    }
    if (nDigits == 0 || nPort < 1) {
        return false;
    }
    return nPos == line.size() || line[nPos] == '/';
}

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

void CNameServerSessionFactory::AddNameServer(const char *pszLocation) {
    m_pNameServerConnector->AddEntry(pszLocation, 0);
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
        if (!line.empty() && IsFrontLocation(line)) {
            AddConnectAddress(line.c_str(), 0);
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
