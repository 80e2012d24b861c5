/*
 * Opens the listening socket during construction and wraps accepted connections in CTcpChannel
 * objects. Listen stops at the first step that fails and returns its text; the constructor then
 * ends the process with it or gives the socket up. Afterwards m_nSocket holds the state:
 * OS_INVALID_SOCKET means not listening.
 */
#include "tcpnetwork/tcpserver.h"

#include "network/servicename.h"
#include "platform/ossocket.h"
#include "tcpnetwork/tcpchannel.h"
#include "utility/fatalerror.h"

static const char LOOPBACK_HOST[] = "127.0.0.1";  // used when the host is empty

CTcpServer::CTcpServer(const CServiceName *pName) : CTcpServer(pName, true) {}

CTcpServer::CTcpServer(const CServiceName *pName, bool bFailureIsFatal)
    : CServer(pName), m_nSocket(OS_INVALID_SOCKET) {
    const char *pszFailure = Listen(pName);
    if (pszFailure == nullptr) {
        return;
    }
    if (bFailureIsFatal) {
        RUNTIME_ERROR(pszFailure);
    }
    OsCloseSocket(m_nSocket);
    m_nSocket = OS_INVALID_SOCKET;
}

const char *CTcpServer::Listen(const CServiceName *pName) {
    m_nSocket = OsCreateTcpSocket();
    if (m_nSocket == OS_INVALID_SOCKET) {
        return "Can not create socket for tcp CServer";
    }
    // Comes before the bind because the system looks at this option when the address is bound.
    OsSetReuseAddress(m_nSocket);
    const char *pszHost = *pName->GetHost() != '\0' ? pName->GetHost() : LOOPBACK_HOST;
    unsigned int nAddress = 0;
    const int nPort = pName->GetPort();
    // Host names are not resolved here, so one is reported as a bind failure. Port 0 passes,
    // unlike in the client.
    if (!OsParseIpv4(pszHost, &nAddress) || nPort < 0 || nPort > 65535 ||
        !OsBind(m_nSocket, nAddress, static_cast<unsigned short>(nPort))) {
        return "Can not bind port for tcp CServer";
    }
    if (!OsSetNonBlocking(m_nSocket)) {
        return "Can not set FIONBIO for socket";
    }
    if (!OsListen(m_nSocket, LISTEN_BACKLOG)) {
        return "Server can not listen";
    }
    return nullptr;
}

bool CTcpServer::IsListening() const {
    return m_nSocket != OS_INVALID_SOCKET;
}

CTcpServer::~CTcpServer() {
    OsCloseSocket(m_nSocket);
}

CChannel *CTcpServer::Accept() {
    const OsSocket socket = OsAccept(m_nSocket, nullptr, nullptr);
    // Having no connection waiting is the normal case on a non-blocking socket, and it gives null
    // just as an error does.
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
