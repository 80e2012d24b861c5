/*
 * Compares the channel kind with "tcp" and either creates the TCP object or leaves the request to
 * the base class. The creators and KnowsChannel share the comparison, so they agree on which kinds
 * are handled here. The static pointer at the end runs GetTcpInstance at load.
 */
#include "tcpnetwork/tcpnetworkfactory.h"

#include <cstring>

#include "network/servicename.h"
#include "tcpnetwork/tcpclient.h"
#include "tcpnetwork/tcpserver.h"

static const char TCP_KIND[] = "tcp";

CTcpNetworkFactory::~CTcpNetworkFactory() = default;

CServer *CTcpNetworkFactory::CreateServer(const CServiceName *pName) {
    if (std::strcmp(pName->GetChannel(), TCP_KIND) != 0) {
        return CNetworkFactory::CreateServer(pName);
    }
    // This constructor makes a failure to listen fatal, so a caller that gets the server back has
    // a listening one.
    return new CTcpServer(pName);
}

CClient *CTcpNetworkFactory::CreateClient(const CServiceName *pName) {
    if (std::strcmp(pName->GetChannel(), TCP_KIND) != 0) {
        return CNetworkFactory::CreateClient(pName);
    }
    return new CTcpClient();
}

bool CTcpNetworkFactory::KnowsChannel(const char *pszChannel) const {
    return std::strcmp(pszChannel, TCP_KIND) == 0 || CNetworkFactory::KnowsChannel(pszChannel);
}

CTcpNetworkFactory *CTcpNetworkFactory::GetTcpInstance() {
    // Process-wide: the one TCP factory of the chain.
    static CTcpNetworkFactory s_factory;
    return &s_factory;
}

// Builds the process-wide factory, and so registers it, when the library is
// loaded.
[[maybe_unused]] static CTcpNetworkFactory *const s_pLoadedFactory =
    CTcpNetworkFactory::GetTcpInstance();
