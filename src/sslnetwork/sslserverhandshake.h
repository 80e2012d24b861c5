// The server's side of one TLS handshake on an accepted socket, run on a
// reactor without ever blocking it: the handshake watches the socket as
// OpenSSL asks and gives up after HANDSHAKE_LIMIT_MS. Its end goes to the
// callback exactly once: a CSslChannel that owns the socket from then on, or
// null with the reason, the socket closed. Made by CSslServerContext; the
// caller owns it, registers it on the reactor and may destroy it inside the
// callback. Destroyed before its end, it closes the socket.
#pragma once

#include <openssl/types.h>

#include <string>

#include "event/eventhandler.h"

class CChannel;
class CSslServerHandshake;

class CSslHandshakeCallback {
public:
    virtual ~CSslHandshakeCallback() = default;
    // The channel, owned by the callee, or null with the failure.
    virtual void OnHandshakeDone(CSslServerHandshake *pHandshake, CChannel *pChannel,
                                 const std::string &sFailure) = 0;
};

class CSslServerHandshake : public CEventHandler {
public:
    static constexpr int HANDSHAKE_LIMIT_MS = 5000;

    // Takes over the socket and the SSL object in accept state on it; the
    // callback is not owned and must outlive the handshake.
    CSslServerHandshake(CReactor *pReactor, int nSocket, SSL *pSsl,
                        CSslHandshakeCallback *pCallback);
    ~CSslServerHandshake() override;

    void GetIds(int *pReadId, int *pWriteId) override;
    int HandleInput() override;
    int HandleOutput() override;
    void OnTimer(int nTimerId) override;

private:
    // One step of the handshake, as far as the socket allows.
    void Step();
    // Hands the result over; the callback may destroy this object.
    void Finish(CChannel *pChannel, const std::string &sFailure);

    int m_nSocket;
    SSL *m_pSsl;
    bool m_bWantWrite;
    CSslHandshakeCallback *m_pCallback;
};
