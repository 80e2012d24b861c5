// The network factory for the channel kind "tcp" (exact, case-sensitive):
// creates CTcpClient and CTcpServer objects, and passes every other kind down
// the chain. The one instance registers itself when the library is loaded.
#pragma once

#include "network/networkfactory.h"

class CTcpNetworkFactory : public CNetworkFactory {
public:
    CTcpNetworkFactory() = default;
    ~CTcpNetworkFactory() override;

    CServer *CreateServer(const CServiceName *pName) override;
    CClient *CreateClient(const CServiceName *pName) override;
    bool KnowsChannel(const char *pszChannel) const override;

    // The process-wide factory of the chain. The engine names it, so that a
    // static link of the library takes this file in.
    static CTcpNetworkFactory *GetTcpInstance();
};
