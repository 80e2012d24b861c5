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

// Process-wide: the one TCP factory, registered in the chain at load.
static CTcpNetworkFactory s_tcpNetworkFactory;
