// The TLS client: connects over TCP as the TCP client does, then runs the TLS
// handshake on the calling thread (at most 5 s in all, whatever the peer;
// given up like the connect when abandoned) and, when certificates are
// registered, checks that the server's certificate chains to the CA file.
// Any failure closes the socket and gives null. Made by CSslNetworkFactory
// for one Connect call; the factory must outlive it.
#pragma once

#include <openssl/types.h>

#include <string>

#include "tcpnetwork/tcpclient.h"

class CSslNetworkFactory;

class CSslClient : public CTcpClient {
public:
    static constexpr int HANDSHAKE_LIMIT_MS = 5000;

    explicit CSslClient(CSslNetworkFactory *pFactory);
    ~CSslClient() override = default;

    // The handshake over the connected socket: a CSslChannel, or null with
    // the socket closed.
    CChannel *CreateChannel(int nSocket) override;

private:
    // Drives the handshake to its end: true when it completed within
    // HANDSHAKE_LIMIT_MS in all, however the peer paces its bytes; else false
    // with the reason in failure.
    bool Handshake(SSL *pSsl, int nSocket, std::string *pFailure) const;

    CSslNetworkFactory *m_pFactory;  // not owned
};
