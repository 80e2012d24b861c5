// The session factory keeps the fronts' addresses, connects to them one
// attempt at a time on a connect thread of its own, has a subclass create a
// session for every new connection and keeps the live sessions by id. After a
// pass in which no front could be reached, and after a session ended, a new
// pass starts 5 s later. The factory and its sessions run on the main reactor;
// the connect thread only makes the blocking attempts and hands each result
// over with a synchronous event.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "channelprotocol/session.h"
#include "event/mutex.h"
#include "event/selectreactor.h"
#include "network/servicename.h"

class CSessionFactory;

// Events between the factory and its connectors.
const int EVENT_CONNECT_RESULT = 0x41902;   // param entry id, ptr channel or null
const int EVENT_CONNECT_ENTRY = 0x41903;    // ptr the entry to connect to
const int EVENT_RECONNECT_LATER = 0x41904;  // ptr the connector
const int EVENT_FIRST_PASS = 0x41905;       // Start's first pass, on the main thread

// The addresses of one kind (fronts, or name servers) and the pass over them.
// Lives on the connect reactor; the main thread runs the pass (index, the
// entries' channels), the connect thread makes the attempt for the entry it
// is given. The list itself is locked: addresses may be added from any
// thread at any time, and a pass tries those added before it reaches them.
class CSessionConnector : public CEventHandler {
public:
    struct TEntry {
        CServiceName serviceName;
        CChannel *pChannel;  // the live connection made from this entry, not owned
        int nId;
    };

    CSessionConnector(CReactor *pConnectReactor, CSessionFactory *pFactory);

    // Appends the address, or refuses a malformed one (false) and says why on
    // standard error: it is never tried.
    bool AddEntry(const char *pszLocation, int nId);
    void ClearEntries();
    // Starts a pass, after a random rotation of the entries when shuffled.
    void Start(bool bShuffle);
    // Posts the attempt for the next entry without a live channel; at the end
    // of the list the pass ends and the factory is told.
    void ConnectNext();
    void EndPass() { m_nCurrent = -1; }
    bool InPass() const { return m_nCurrent != -1; }
    TEntry *GetCurrentEntry() const;
    // Forgets the channel wherever it is held and has the factory reconnect later.
    void OnChannelDisconnected(CChannel *pChannel);
    // The addresses in the order they are tried.
    std::vector<std::string> GetLocations() const;

    // Makes one connection attempt (on the connect thread).
    int HandleEvent(int nEventId, int nParam, void *pParam) override;

private:
    mutable CMutex m_entriesLock;  // guards the list; an entry's address never changes
    std::vector<std::unique_ptr<TEntry>> m_entries;
    CSessionFactory *m_pFactory;
    int m_nCurrent;
};

class CSessionFactory : public CEventHandler, public CSessionCallback {
public:
    static const int RECONNECT_DELAY_MS = 5000;
    static const int TIMER_CONNECT = 1;

    CSessionFactory(CReactor *pReactor, int nMaxSessions);
    ~CSessionFactory() override;

    void OnTimer(int nTimerId) override;
    int HandleEvent(int nEventId, int nParam, void *pParam) override;
    // How long Stop's orderly close of a session writes what is still queued
    // while the peer takes it, and how long it waits for a peer that takes
    // nothing (more than a short pause of its reading, less than a second).
    static const unsigned int STOP_CLOSE_LIMIT_MS = 3000;
    static const unsigned int STOP_CLOSE_STALL_LIMIT_MS = 700;

    // Starts the connect thread and the first pass over the fronts.
    virtual void Start();
    // Stops the connect thread, whose attempt in progress gives up within
    // CClient::ABANDON_CHECK_MS (a host name being resolved is waited for),
    // then disconnects every session with reason 0, each writing to its peer
    // for at most STOP_CLOSE_LIMIT_MS, and giving up once the peer has taken
    // nothing for STOP_CLOSE_STALL_LIMIT_MS. Call it once the main reactor has
    // stopped: a connect result then runs at once on the connect thread.
    void Stop();
    void DisconnectAll(int nReason);
    // Set by Stop, for the connect thread's attempt to give up.
    const std::atomic<bool> *GetStopFlag() const { return &m_bStopping; }

    // From any thread; false when the address is malformed and refused.
    bool AddConnectAddress(const char *pszLocation, int nId);
    void SetShuffle(bool bShuffle) { m_bShuffle = bShuffle; }
    CSession *GetSession(unsigned int nSessionId) const;
    int GetSessionCount() const { return m_nSessionCount; }

    void OnSessionConnected(CSession *pSession) override;
    void OnSessionDisconnected(CSession *pSession, int nReason) override;
    void OnSessionWarning(CSession * /*pSession*/, int /*nEventId*/, int /*nParam*/) override {}
    // After each connection attempt, on the connect thread: the address as
    // registered, and why the attempt failed (null when it connected).
    virtual void OnConnectAttempt(const char * /*pszLocation*/, const char * /*pszFailure*/) {}
    // On the connect thread: a connection was just made, before it is handed
    // to the main reactor (work that would hold up that reactor goes here).
    virtual void OnChannelMade(CChannel * /*pChannel*/) {}

protected:
    // A new session for a connected channel (which it takes over), or null
    // when it wants none (it has then closed and destroyed the channel).
    virtual CSession *CreateSession(CChannel *pChannel, int nId) = 0;
    // Registers a new session, makes this factory its callback and reports it.
    void AddSession(CSession *pSession);
    CSelectReactor *GetConnectReactor() { return &m_connectReactor; }
    CSessionConnector *GetConnector() const { return m_pConnector.get(); }

private:
    static const int TABLE_BUCKETS = 53;
    void HandleConnectResult(CChannel *pChannel, int nId);

    CSelectReactor m_connectReactor;
    std::atomic<bool> m_bStopping;
    std::unique_ptr<CSessionConnector> m_pConnector;
    int m_nMaxSessions;
    bool m_bShuffle;
    // Session id -> session; each bucket's newest entry first.
    std::vector<CSession *> m_table[TABLE_BUCKETS];
    int m_nSessionCount;
};
