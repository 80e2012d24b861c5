// The TCP client: connects to a dotted-decimal IPv4 host (an empty host is
// 127.0.0.1; names are never looked up) and wraps the socket in a
// CTcpChannel. Connect blocks the calling thread for up to 5 s, so it runs on
// the session factory's connect thread. A port outside 1..65535 is fatal.
#pragma once

#include "network/client.h"

class CTcpClient : public CClient {
public:
    static constexpr int CONNECT_TIMEOUT_MS = 5000;

    CTcpClient() = default;
    ~CTcpClient() override = default;

    CChannel *Connect(const CServiceName *pName) override;
    CChannel *CreateChannel(int nSocket) override;
};
