// The session factory that also asks name servers for the fronts: it
// alternates between passes over the fronts and passes over the name servers.
// When a front pass finds no front, or the front session ends, a name-server
// pass starts 5 s later; the first name server's answer replaces the fronts
// and a front pass starts at once. Runs on the main reactor like its base;
// fronts are tried in registration order. CreateSession is left to subclasses.
#pragma once

#include <memory>

#include "channelprotocol/sessionfactory.h"
#include "ftdcprotocol/nameserversession.h"

class CNameServerSessionFactory : public CSessionFactory, public CNameServerTextHandler {
public:
    CNameServerSessionFactory(CReactor *pReactor, int nMaxSessions);
    // Stops the connect thread, then closes a name-server session still open.
    ~CNameServerSessionFactory() override;

    // Registers a name server, from any thread; a malformed location is
    // refused (false) and said on standard error, as for a front.
    bool AddNameServer(const char *pszLocation);

    // In name-server mode timer 1 starts a name-server pass instead of a
    // front pass.
    void OnTimer(int nTimerId) override;
    // Connection results of name-server passes, and the switch between the
    // two kinds of pass at every end of a pass.
    int HandleEvent(int nEventId, int nParam, void *pParam) override;
    // The name server's answer: its well-formed lines replace the fronts, the
    // session is closed (and destroyed) and a front pass starts. Returns -1.
    int HandleText(CPackage *pPackage, CNameServerSession *pSession) override;

    bool IsNameServerMode() const { return m_bNameServerMode; }
    CNameServerSession *GetNameServerSession() const { return m_pNameServerSession; }

protected:
    CSessionConnector *GetNameServerConnector() const { return m_pNameServerConnector.get(); }
    // Each non-empty line of an answer, on the main reactor's thread, with
    // why it was skipped (null when it became a front).
    virtual void OnNameServerLine(const char * /*pszLine*/, const char * /*pszFault*/) {}

private:
    // Learns of the end of a name-server session that did not answer.
    class CNameServerWatcher : public CSessionCallback {
    public:
        explicit CNameServerWatcher(CNameServerSessionFactory *pFactory) : m_pFactory(pFactory) {}
        void OnSessionConnected(CSession * /*pSession*/) override {}
        void OnSessionDisconnected(CSession *pSession, int nReason) override;
        void OnSessionWarning(CSession * /*pSession*/, int /*nEventId*/, int /*nParam*/) override {}

    private:
        CNameServerSessionFactory *m_pFactory;
    };

    void HandleNameServerResult(CChannel *pChannel);
    void OnNameServerSessionEnded(CSession *pSession);

    bool m_bNameServerMode;
    std::unique_ptr<CSessionConnector> m_pNameServerConnector;
    CNameServerSession *m_pNameServerSession;  // until it answers or ends
    CNameServerWatcher m_watcher;
};
