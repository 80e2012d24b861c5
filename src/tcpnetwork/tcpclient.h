// The TCP client: connects to a dotted-decimal IPv4 host or a host name that
// it resolves to IPv4 at each attempt (an empty host is 127.0.0.1) and wraps
// the socket in a CTcpChannel. Connect blocks the calling thread for the
// resolution and up to 5 s more (less when abandoned, though the resolution
// is not cut short), so it runs on the session factory's connect thread. A
// port outside 1..65535 is fatal.
#pragma once

#include "network/client.h"

class CTcpClient : public CClient {
public:
    static constexpr int CONNECT_TIMEOUT_MS = 5000;

    CTcpClient() = default;
    ~CTcpClient() override = default;

    CChannel *Connect(const CServiceName *pName) override;
    CChannel *CreateChannel(int nSocket) override;

private:
    // The text of a failed attempt: the address and the system's reason.
    std::string ConnectFailure(int nSocket, unsigned int nAddress, int nStarted, int nWait) const;
};
