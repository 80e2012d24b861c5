#include "tcpnetwork/tcpserver.h"

#include "network/servicename.h"
#include "platform/ossocket.h"
#include "tcpnetwork/tcpchannel.h"
#include "utility/fatalerror.h"

static const char LOOPBACK_HOST[] = "127.0.0.1";  // used when the host is empty

CTcpServer::CTcpServer(const CServiceName *pName) : CServer(pName), m_nSocket(OS_INVALID_SOCKET) {
    m_nSocket = OsCreateTcpSocket();
    if (m_nSocket == OS_INVALID_SOCKET) {
        RUNTIME_ERROR("Can not create socket for tcp CServer");
    }
    OsSetReuseAddress(m_nSocket);
    const char *pszHost = *pName->GetHost() != '\0' ? pName->GetHost() : LOOPBACK_HOST;
    unsigned int nAddress = 0;
    const int nPort = pName->GetPort();
    if (!OsParseIpv4(pszHost, &nAddress) || nPort < 0 || nPort > 65535 ||
        !OsBind(m_nSocket, nAddress, static_cast<unsigned short>(nPort))) {
        RUNTIME_ERROR("Can not bind port for tcp CServer");
    }
    if (!OsSetNonBlocking(m_nSocket)) {
        RUNTIME_ERROR("Can not set FIONBIO for socket");
    }
    if (!OsListen(m_nSocket, LISTEN_BACKLOG)) {
        RUNTIME_ERROR("Server can not listen");
    }
}

CTcpServer::~CTcpServer() {
    OsCloseSocket(m_nSocket);
}

CChannel *CTcpServer::Accept() {
    const OsSocket socket = OsAccept(m_nSocket, nullptr, nullptr);
    if (socket == OS_INVALID_SOCKET) {
        return nullptr;
    }
    return CreateChannel(socket);
}

CChannel *CTcpServer::CreateChannel(int nSocket) {
    return new CTcpChannel(nSocket);
}

int CTcpServer::GetPort() const {
    unsigned short nPort = 0;
    if (!OsGetSockName(m_nSocket, nullptr, &nPort)) {
        return 0;
    }
    return nPort;
}
