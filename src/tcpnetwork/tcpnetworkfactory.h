// The network factory for the channel kind "tcp" (exact, case-sensitive):
// creates CTcpClient and CTcpServer objects, and passes every other kind down
// the chain. One static instance registers itself when the library is loaded.
#pragma once

#include "network/networkfactory.h"

class CTcpNetworkFactory : public CNetworkFactory {
public:
    CTcpNetworkFactory() = default;
    ~CTcpNetworkFactory() override;

    CServer *CreateServer(const CServiceName *pName) override;
    CClient *CreateClient(const CServiceName *pName) override;
    bool KnowsChannel(const char *pszChannel) const override;
};
