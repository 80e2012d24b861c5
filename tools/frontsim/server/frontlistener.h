// The simulator's listening socket on the reactor: binds the address given
// (a busy or bad address is a result with the system's reason, never an
// abort) and hands every accepted connection to the server as a channel:
// a TCP channel, or with a TLS context a TLS channel once the server's
// handshake has completed (a failed one is reported instead). The listener
// owns the handshakes under way. Runs on the server's reactor thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "event/eventhandler.h"
#include "sslnetwork/sslserverhandshake.h"

class CChannel;
class CSslServerContext;

class CFrontListener : public CEventHandler, private CSslHandshakeCallback {
public:
    // A connection taken: the channel, owned by the callee.
    typedef std::function<void(CChannel *)> Acceptor;
    // A connection not taken: the peer's address and why.
    typedef std::function<void(const std::string &, const std::string &)> Refusal;

    // pTls: null to serve TCP; else not owned, and must outlive the listener.
    CFrontListener(CReactor *pReactor, Acceptor accept, Refusal refuse, CSslServerContext *pTls);
    ~CFrontListener() override;

    // Listens on host:port (port 0: one the system picks); false with the
    // reason when it cannot.
    bool Listen(const std::string &sHost, int nPort, std::string *pError);
    void Close();
    // Stops taking connections but keeps the port: the listening socket is
    // closed, so that connections meet a refusal, and a socket bound to the
    // same port without listening holds it, so that neither another program
    // nor an outgoing connection's local end takes it before Resume.
    void Pause();
    // Listens again on the port held since Pause; false with the reason
    // when it cannot.
    bool Resume(std::string *pError);
    bool IsListening() const { return m_bListening; }
    int GetPort() const { return m_nPort; }

    void GetIds(int *pReadId, int *pWriteId) override;
    int HandleInput() override;

private:
    struct THandshake {
        std::unique_ptr<CSslServerHandshake> pHandshake;
        std::string sPeer;
    };

    void OnHandshakeDone(CSslServerHandshake *pHandshake, CChannel *pChannel,
                         const std::string &sFailure) override;

    Acceptor m_accept;
    Refusal m_refuse;
    CSslServerContext *m_pTls;
    int m_nSocket;
    bool m_bListening;
    std::string m_sHost;
    int m_nPort;
    std::map<CSslServerHandshake *, THandshake> m_handshakes;
};
