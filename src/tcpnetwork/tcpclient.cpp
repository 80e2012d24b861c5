/*
 * Turns a service name into a connected channel: the port is checked, the host becomes an IPv4
 * address, and a non-blocking socket is connected with a bounded wait. Connect holds the socket
 * until CreateChannel passes it to a CTcpChannel. An attempt that fails stores its reason through
 * SetFailure and gives null, so the caller can try again.
 */
#include "tcpnetwork/tcpclient.h"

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
    // The numeric form is tried first, so a dotted address needs no lookup; other text must pass
    // IsHostName before it is resolved.
    if (!OsParseIpv4(pszHost, &nAddress)) {
        char szError[200];
        if (!CServiceName::IsHostName(pszHost)) {
            SetFailure(std::string(pszHost) + " is neither an IPv4 address nor a host name");
            return nullptr;
        }
        if (!OsResolveIpv4(pszHost, &nAddress, szError, sizeof(szError))) {
            SetFailure(std::string("cannot resolve ") + pszHost + ": " + szError);
            return nullptr;
        }
    }

    const OsSocket socket = OsCreateTcpSocket();
    if (socket == OS_INVALID_SOCKET) {
        // Out of descriptors or buffers: a failed attempt, tried again by the next pass.
        SetFailure(std::string("cannot create a socket: ") +
                   OsSocketErrorText(OsLastSocketError()));
        return nullptr;
    }
    OsSetReuseAddress(socket);
    // Set before OsConnect, since a blocking connect would wait as long as the system likes and
    // CONNECT_TIMEOUT_MS would have no effect.
    if (!OsSetNonBlocking(socket)) {
        RUNTIME_ERROR("Can not set FIONBIO for socket");
    }

    const int nStarted = OsConnect(socket, nAddress, static_cast<unsigned short>(nPort));
    if (nStarted == 0) {
        return CreateChannel(socket);
    }
    // In progress: writable means the attempt ended, and a readable peer
    // address tells success from refusal.
    int nWait = 0;
    if (nStarted == 1) {
        nWait = WaitReady(socket, OS_POLL_WRITE, CONNECT_TIMEOUT_MS);
        if (nWait == 1 && OsGetPeerName(socket, nullptr, nullptr)) {
            return CreateChannel(socket);
        }
    }
    // The text is built before the socket is closed: ConnectFailure may read the error from the
    // socket, and a close could replace the last error.
    SetFailure(ConnectFailure(socket, nAddress, nStarted, nWait));
    OsCloseSocket(socket);
    return nullptr;
}

std::string CTcpClient::ConnectFailure(int nSocket, unsigned int nAddress, int nStarted,
                                       int nWait) const {
    char szAddress[16];
    OsFormatIpv4(nAddress, szAddress);
    std::string sText = std::string("connecting to ") + szAddress + ": ";
    if (nStarted == 1 && nWait == 0) {
        return sText + (IsAbandoned() ? ABANDONED_FAILURE : "no answer within 5 s");
    }
    // An attempt that ended during the wait (1 and 1) left its error on the socket; a connect that
    // failed at once or a failed wait left it as the last error.
    const int nError = nStarted == 1 && nWait == 1 ? OsConnectError(nSocket) : OsLastSocketError();
    return sText + OsSocketErrorText(nError);
}

CChannel *CTcpClient::CreateChannel(int nSocket) {
    return new CTcpChannel(nSocket);
}
