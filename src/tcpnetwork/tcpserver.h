// A listening TCP server on the service name's host and port (an empty host
// is 127.0.0.1; port 0 lets the system choose, see GetPort). Accept never
// blocks. The wake-up pair builds one directly; the service name is not
// owned. Failing to create, bind or listen is fatal, unless the caller asks
// to check IsListening instead. Destruction closes the listening socket but
// not the accepted channels.
#pragma once

#include "network/server.h"

class CTcpServer : public CServer {
public:
    static constexpr int LISTEN_BACKLOG = 5;

    explicit CTcpServer(const CServiceName *pName);
    // With bFailureIsFatal false, a socket that cannot be created, bound or
    // listened on leaves the server not listening instead.
    CTcpServer(const CServiceName *pName, bool bFailureIsFatal);
    ~CTcpServer() override;

    bool IsListening() const;

    CChannel *Accept() override;
    int GetId() const override { return m_nSocket; }
    CChannel *CreateChannel(int nSocket) override;

    // The port the socket is bound to, in host order; 0 when unreadable.
    int GetPort() const;

private:
    // Opens the listening socket: null, or what failed.
    const char *Listen(const CServiceName *pName);

    int m_nSocket;
};
