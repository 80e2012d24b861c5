#include "channelprotocol/sessionfactory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "network/channel.h"
#include "network/networkfactory.h"
#include "utility/monitor.h"

CSessionConnector::CSessionConnector(CReactor *pConnectReactor, CSessionFactory *pFactory)
    : CEventHandler(pConnectReactor), m_pFactory(pFactory), m_nCurrent(-1) {}

bool CSessionConnector::AddEntry(const char *pszLocation, int nId) {
    const char *pszFault = CServiceName::CheckConnectLocation(pszLocation);
    if (pszFault != nullptr) {
        std::fprintf(stderr, "Address \"%s\" refused: %s\n",
                     pszLocation != nullptr ? pszLocation : "", pszFault);
        return false;
    }
    // Entries live on the heap so that pointers handed out by GetCurrentEntry or posted with an
    // event stay valid when the vector grows or is rotated; ClearEntries ends their life.
    std::unique_ptr<TEntry> pEntry(new TEntry{CServiceName(pszLocation), nullptr, nId});
    CMutexGuard guard(m_entriesLock);
    m_entries.push_back(std::move(pEntry));
    return true;
}

void CSessionConnector::ClearEntries() {
    CMutexGuard guard(m_entriesLock);
    m_entries.clear();
    m_nCurrent = -1;
}

void CSessionConnector::Start(bool bShuffle) {
    {
        CMutexGuard guard(m_entriesLock);
        // Only the starting front is random, the cyclic order stays: A B C D with nTurns 1 becomes
        // D A B C. The test for empty also keeps the remainder from dividing by zero.
        if (bShuffle && !m_entries.empty()) {
            const int nTurns = std::rand() % static_cast<int>(m_entries.size());
            std::rotate(m_entries.begin(), m_entries.end() - nTurns, m_entries.end());
        }
    }
    // ConnectNext steps before it looks, so -1 makes entry 0 the first candidate.
    m_nCurrent = -1;
    ConnectNext();
}

void CSessionConnector::ConnectNext() {
    TEntry *pNext = nullptr;
    {
        CMutexGuard guard(m_entriesLock);
        while (++m_nCurrent < static_cast<int>(m_entries.size())) {
            // An entry with a channel already has its connection and is passed over.
            if (m_entries[m_nCurrent]->pChannel == nullptr) {
                pNext = m_entries[m_nCurrent].get();
                break;
            }
        }
    }
    // The end of the list closes the pass. The factory answers with the timer, so passes repeat at
    // that delay while sessions are below the maximum.
    if (pNext == nullptr) {
        m_nCurrent = -1;
        m_pFactory->SendEvent(EVENT_RECONNECT_LATER, 0, this);
        return;
    }
    PostEvent(EVENT_CONNECT_ENTRY, 0, pNext);
}

CSessionConnector::TEntry *CSessionConnector::GetCurrentEntry() const {
    CMutexGuard guard(m_entriesLock);
    return m_nCurrent >= 0 && m_nCurrent < static_cast<int>(m_entries.size())
               ? m_entries[m_nCurrent].get()
               : nullptr;
}

// Returns copies in the present order, which a shuffled Start may have rotated.
std::vector<std::string> CSessionConnector::GetLocations() const {
    CMutexGuard guard(m_entriesLock);
    std::vector<std::string> locations;
    for (const std::unique_ptr<TEntry> &pEntry : m_entries) {
        locations.push_back(pEntry->serviceName.GetLocation());
    }
    return locations;
}

// Frees the entry for later passes. It must run before the channel is deleted, or the entry would
// keep a dead pointer and ConnectNext would go on skipping it.
void CSessionConnector::OnChannelDisconnected(CChannel *pChannel) {
    {
        CMutexGuard guard(m_entriesLock);
        for (const std::unique_ptr<TEntry> &pEntry : m_entries) {
            if (pEntry->pChannel == pChannel) {
                pEntry->pChannel = nullptr;
            }
        }
    }
    m_pFactory->PostEvent(EVENT_RECONNECT_LATER, 0, this);
}

int CSessionConnector::HandleEvent(int nEventId, int /*nParam*/, void *pParam) {
    // After Stop the loop still runs the events queued behind the stop event:
    // an attempt posted by the last result is not made, so that stopping waits
    // for the running attempt only.
    if (nEventId != EVENT_CONNECT_ENTRY || !GetReactor()->IsRunning()) {
        return 0;
    }
    const TEntry *pEntry = static_cast<const TEntry *>(pParam);
    std::string failure;
    CChannel *pChannel = CNetworkFactory::GetInstance()->Connect(&pEntry->serviceName, &failure,
                                                                 m_pFactory->GetStopFlag());
    m_pFactory->OnConnectAttempt(pEntry->serviceName.GetLocation(),
                                 pChannel != nullptr ? nullptr : failure.c_str());
    if (pChannel != nullptr) {
        m_pFactory->OnChannelMade(pChannel);
    }
    ReportEvent("Connect", 5, pChannel != nullptr ? "Connect to %s:%d" : "Connect to %s:%d Error",
                pEntry->serviceName.GetHost(), pEntry->serviceName.GetPort());
    m_pFactory->SendEvent(EVENT_CONNECT_RESULT, pEntry->nId, pChannel);
    return 0;
}

CSessionFactory::CSessionFactory(CReactor *pReactor, int nMaxSessions)
    : CEventHandler(pReactor),
      m_bStopping(false),
      m_pConnector(new CSessionConnector(&m_connectReactor, this)),
      m_nMaxSessions(nMaxSessions),
      m_bShuffle(true),
      m_nSessionCount(0) {}

CSessionFactory::~CSessionFactory() {
    // The derived part is already destroyed here, so disconnections made by this call reach no
    // override in a derived class; one that needs them calls Stop earlier.
    Stop();
}

void CSessionFactory::Start() {
    m_bStopping = false;
    m_connectReactor.Create();
    // The first pass runs on the main reactor's thread (at once, on this
    // thread, while that reactor does not run): its timers are not locked.
    SendEvent(EVENT_FIRST_PASS, 0, nullptr);
}

void CSessionFactory::OnTimer(int nTimerId) {
    if (nTimerId != TIMER_CONNECT) {
        return;
    }
    KillTimer(TIMER_CONNECT);
    // Dropping the request loses nothing: a pass under way asks for the timer itself if it runs
    // out of entries, and at the maximum the next disconnection asks for it.
    if (m_nSessionCount >= m_nMaxSessions || m_pConnector->InPass()) {
        return;
    }
    m_pConnector->Start(m_bShuffle);
}

int CSessionFactory::HandleEvent(int nEventId, int nParam, void *pParam) {
    if (nEventId == EVENT_CONNECT_RESULT) {
        HandleConnectResult(static_cast<CChannel *>(pParam), nParam);
    } else if (nEventId == EVENT_RECONNECT_LATER) {
        SetTimer(TIMER_CONNECT, RECONNECT_DELAY_MS);
    } else if (nEventId == EVENT_FIRST_PASS) {
        OnTimer(TIMER_CONNECT);
    }
    return 0;
}

void CSessionFactory::HandleConnectResult(CChannel *pChannel, int nId) {
    if (pChannel != nullptr) {
        CSessionConnector::TEntry *pEntry = m_pConnector->GetCurrentEntry();
        if (pEntry != nullptr) {
            // Marked before the session exists, so that a disconnection during AddSession already
            // finds the entry and frees it.
            pEntry->pChannel = pChannel;
        }
        CSession *pSession = CreateSession(pChannel, nId);
        if (pSession != nullptr) {
            AddSession(pSession);
        } else if (pEntry != nullptr) {
            pEntry->pChannel = nullptr;  // no session holds it: the front is tried again
        }
    }
    if (m_nSessionCount < m_nMaxSessions) {
        m_pConnector->ConnectNext();
    } else {
        // With a maximum of 1 and three fronts, the first success ends the pass and leaves the
        // rest untried.
        m_pConnector->EndPass();
    }
}

void CSessionFactory::AddSession(CSession *pSession) {
    GetReactor()->RegisterIO(pSession);
    // Set before the session is announced, so that a disconnection from then on reaches the table.
    pSession->SetCallback(this);
    OnSessionConnected(pSession);
}

void CSessionFactory::Stop() {
    // The owner is going: an attempt under way is not worth waiting for, nor
    // is a front that does not take what is left to send.
    m_bStopping = true;
    m_connectReactor.Stop();
    m_connectReactor.Join();
    for (const std::vector<CSession *> &bucket : m_table) {
        for (CSession *pSession : bucket) {
            pSession->SetOrderlyCloseLimit(STOP_CLOSE_LIMIT_MS, STOP_CLOSE_STALL_LIMIT_MS);
        }
    }
    DisconnectAll(SESSION_REASON_ORDERLY);
}

void CSessionFactory::DisconnectAll(int nReason) {
    for (int i = 0; i < TABLE_BUCKETS; i++) {
        // Disconnect destroys the session, and OnSessionDisconnected takes it out of the bucket
        // meanwhile, so the front is read afresh each time. An override that did not remove it
        // would leave this loop on a destroyed session.
        while (!m_table[i].empty()) {
            m_table[i].front()->Disconnect(nReason);
        }
    }
}

bool CSessionFactory::AddConnectAddress(const char *pszLocation, int nId) {
    return m_pConnector->AddEntry(pszLocation, nId);
}

CSession *CSessionFactory::GetSession(unsigned int nSessionId) const {
    for (CSession *pSession : m_table[nSessionId % TABLE_BUCKETS]) {
        if (pSession->GetSessionID() == nSessionId) {
            return pSession;
        }
    }
    return nullptr;
}

void CSessionFactory::OnSessionConnected(CSession *pSession) {
    ReportEvent("Connect", 5, "Session 0x%08x Connected, IP=%s", pSession->GetSessionID(),
                pSession->GetChannel()->GetRemoteName());
    std::vector<CSession *> &bucket = m_table[pSession->GetSessionID() % TABLE_BUCKETS];
    bucket.insert(bucket.begin(), pSession);
    m_nSessionCount++;
}

// Called from within the session's Disconnect, before it deletes itself and its channel, so both
// can still be used here.
void CSessionFactory::OnSessionDisconnected(CSession *pSession, int nReason) {
    ReportEvent("Connect", 5, "Session 0x%08x Disconnected, reason = [0x%08x], IP=%s",
                pSession->GetSessionID(), static_cast<unsigned int>(nReason),
                pSession->GetChannel()->GetRemoteName());
    std::vector<CSession *> &bucket = m_table[pSession->GetSessionID() % TABLE_BUCKETS];
    auto it = std::find(bucket.begin(), bucket.end(), pSession);
    // The count falls only for a session found in the table, which keeps it equal to the number of
    // sessions held there.
    if (it != bucket.end()) {
        bucket.erase(it);
        m_nSessionCount--;
    }
    m_pConnector->OnChannelDisconnected(pSession->GetChannel());
}
