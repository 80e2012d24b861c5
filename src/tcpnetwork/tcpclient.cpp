#include "tcpnetwork/tcpclient.h"

#include <cstdio>

#include "network/servicename.h"
#include "platform/ossocket.h"
#include "tcpnetwork/tcpchannel.h"
#include "utility/fatalerror.h"

static const char LOOPBACK_HOST[] = "127.0.0.1";  // used when the host is empty

CChannel *CTcpClient::Connect(const CServiceName *pName) {
    const int nPort = pName->GetPort();
    if (nPort <= 0 || nPort > 65535) {
        DESIGN_ERROR("Invalid port");
    }
    const char *pszHost = *pName->GetHost() != '\0' ? pName->GetHost() : LOOPBACK_HOST;
    unsigned int nAddress = 0;
    if (!OsParseIpv4(pszHost, &nAddress)) {
        return nullptr;
    }

    const OsSocket socket = OsCreateTcpSocket();
    if (socket == OS_INVALID_SOCKET) {
        std::fprintf(stderr, "GGGGG: %s\n", OsSocketErrorText(OsLastSocketError()));
        DESIGN_ERROR("Can not create socket for tcp CClient");
    }
    OsSetReuseAddress(socket);
    if (!OsSetNonBlocking(socket)) {
        RUNTIME_ERROR("Can not set FIONBIO for socket");
    }

    const int nStarted = OsConnect(socket, nAddress, static_cast<unsigned short>(nPort));
    if (nStarted == 0) {
        return CreateChannel(socket);
    }
    // In progress: writable means the attempt ended, and a readable peer
    // address tells success from refusal.
    if (nStarted == 1 && OsWaitWritable(socket, CONNECT_TIMEOUT_MS) == 1 &&
        OsGetPeerName(socket, nullptr, nullptr)) {
        return CreateChannel(socket);
    }
    OsCloseSocket(socket);
    return nullptr;
}

CChannel *CTcpClient::CreateChannel(int nSocket) {
    return new CTcpChannel(nSocket);
}
