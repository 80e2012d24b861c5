// The front server's administration: the sessions, and the faults it causes
// on command. Every operation runs on the server's thread.
#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <cstring>

#include "frontlistener.h"
#include "frontserver.h"
#include "ftdcprotocol/ftdfields.h"
#include "ftdcprotocol/ftdpackagedefines.h"
#include "network/channel.h"
#include "packagelog.h"
#include "topicbook.h"

// Builds a snapshot by value; it does not follow later changes to the sessions.
std::vector<TFrontSessionInfo> CFrontServer::GetSessions() const {
    std::vector<TFrontSessionInfo> sessions;
    for (const auto &entry : m_clients) {
        TFrontSessionInfo info;
        info.nId = entry.first;
        info.sPeer = entry.second.pSession->GetChannel()->GetRemoteName();
        // A session that has not logged in shows an empty user.
        info.sUser = entry.second.bLoggedIn ? entry.second.who.Key() : "";
        info.nSince = entry.second.nSince;
        info.nRequests = entry.second.nRequests;
        info.nAnswers = entry.second.nAnswers;
        // Answers and published topic packages are counted apart and added here: 5 answers and 12
        // published packages give 17.
        info.nPackagesSent =
            entry.second.nAnswers + entry.second.pSession->GetFtdcProtocol()->GetPublishedCount();
        info.nQueuedBytes = QueuedBytes(entry.second);
        // What the system holds of the connection's output, not yet
        // acknowledged by the peer (Linux; 0 where it cannot tell).
        int nUnsent = 0;
        info.nUnsentBytes =
            ioctl(entry.second.pSession->GetChannel()->GetId(), SIOCOUTQ, &nUnsent) == 0 ? nUnsent
                                                                                         : 0;
        sessions.push_back(info);
    }
    return sessions;
}

bool CFrontServer::CloseSession(unsigned int nId) {
    TClient *pClient = FindClient(nId);
    if (pClient == nullptr) {
        return false;
    }
    // The client may be gone from m_clients once this returns, so pClient must not be used after
    // it.
    pClient->pSession->Disconnect(SESSION_REASON_ORDERLY);
    return true;
}

void CFrontServer::CloseAll() {
    // Takes the first entry anew each round, as Disconnect removes the client from m_clients and
    // would invalidate an iterator held across the call. The loop ends only because of that
    // removal.
    while (!m_clients.empty()) {
        m_clients.begin()->second.pSession->Disconnect(SESSION_REASON_ORDERLY);
    }
}

void CFrontServer::SetSilent(bool bSilent) {
    m_bSilent = bSilent;
}

void CFrontServer::SetHeartbeats(bool bOn) {
    m_bHeartbeats = bOn;
    // The flag alone does not touch timers that already exist, so those of the open sessions are
    // set or killed here.
    for (auto &entry : m_clients) {
        CFramingProtocol *pFraming = entry.second.pSession->GetFramingProtocol();
        if (bOn) {
            pFraming->SetTimer(CFramingProtocol::TIMER_HEARTBEAT, 1000);
        } else {
            pFraming->KillTimer(CFramingProtocol::TIMER_HEARTBEAT);
        }
    }
}

void CFrontServer::SetDelay(int nMilliseconds) {
    // Negative values become 0: -5 is stored as 0, 250 as 250.
    m_nDelay = nMilliseconds > 0 ? nMilliseconds : 0;
}

bool CFrontServer::SetAccepting(bool bAccept, std::string *pError) {
    // Pausing reports success without touching pError; only Resume can fail and give a reason.
    // Sessions already open are not closed by either.
    if (!bAccept) {
        m_pListener->Pause();
        return true;
    }
    return m_pListener->Resume(pError);
}

void CFrontServer::SetCompressed(bool bCompressed) {
    m_bCompressed = bCompressed;
    // Switching on also adds the method to the sessions already open. Switching off only clears
    // the flag and takes the method away from none of them.
    if (bCompressed) {
        for (auto &entry : m_clients) {
            entry.second.pSession->GetCompressProtocol()->AddCompressMethod(
                COMPRESS_METHOD_ZERO_RUN, 1);
        }
    }
}

bool CFrontServer::SendRaw(unsigned int nId, const std::vector<unsigned char> &bytes) {
    TClient *pClient = FindClient(nId);
    if (pClient == nullptr) {
        return false;
    }
    // Output still buffered in the channel protocol is flushed first, so that the raw bytes come
    // after it. They are then written straight to the channel, without the framing and package
    // layers. True means that the session was found, not that the bytes arrived.
    pClient->pSession->GetChannelProtocol()->Flush();
    pClient->pSession->GetChannel()->Write(static_cast<int>(bytes.size()),
                                           reinterpret_cast<const char *>(bytes.data()));
    return true;
}

bool CFrontServer::SendOutOfSequence(unsigned int nId, int nOffset) {
    TClient *pClient = FindClient(nId);
    // The private flow is looked up by the login's key, so a session without a login has no number
    // to start from.
    if (pClient == nullptr || !pClient->bLoggedIn) {
        return false;
    }
    const int nCount = m_pTopics->GetFlow(SERIES_PRIVATE, pClient->who.Key())->GetCount();
    CFTDOvixFlowMessageCancelField cancel;
    std::memset(&cancel, 0, sizeof(cancel));
    cancel.SequenceSeries = SERIES_PRIVATE;
    m_starts.PreparePackage(TID_RtnFlowMessageCancel, FTDC_CHAIN_LAST, 1);
    m_starts.AddField(DescriptorOf<CFTDOvixFlowMessageCancelField>(), &cancel);
    m_starts.SetSequenceSeries(SERIES_PRIVATE);
    // The offset is added to the flow's present count: a count of 10 with offset 5 gives 15, with
    // offset -3 it gives 7. A sum below 0 wraps to a very large unsigned number.
    m_starts.SetSequenceNumber(static_cast<unsigned int>(nCount + nOffset));
    // A fault reports no state: it leaves now, numbered from what the
    // client can have been sent.
    Transmit(*pClient, m_starts);
    return true;
}

void CFrontServer::NewTradingDay(const std::string &sTradingDay) {
    // What the old day answered leaves first: the topics start again.
    ReleaseAll();
    // The sessions end before the exchange changes its day, so no client stays connected across
    // the change.
    CloseAll();
    // Anything still waiting here belongs to the old day and to sessions now closed, so it is
    // dropped before the new day begins.
    m_delayed.clear();
    m_pExchange->NewTradingDay(sTradingDay);
    m_pExchange->Commit();
    // The log is optional, and the note is written only after the exchange has committed the new
    // day.
    if (m_pLog != nullptr) {
        m_pLog->Note("new trading day " + sTradingDay);
    }
}
