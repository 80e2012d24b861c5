/*
 * Owns one listening socket and turns each connection it accepts into a channel for the callback
 * given at construction. Listen opens the socket, GetIds reports it to the reactor, and
 * HandleInput accepts from it. Close can be repeated, as it resets the socket to the invalid
 * value.
 */
#include "frontlistener.h"

#include "platform/ossocket.h"
#include "tcpnetwork/tcpchannel.h"

namespace {
const int BACKLOG = 64;
}  // namespace

CFrontListener::CFrontListener(CReactor *pReactor, Acceptor accept)
    : CEventHandler(pReactor), m_accept(accept), m_nSocket(OS_INVALID_SOCKET), m_nPort(0) {}

CFrontListener::~CFrontListener() {
    Close();
}

// An earlier socket is closed before the new address is checked, so a failed call leaves nothing
// listening.
bool CFrontListener::Listen(const std::string &sHost, int nPort, std::string *pError) {
    Close();
    unsigned int nAddress = 0;
    if (!OsParseIpv4(sHost.c_str(), &nAddress) || nPort < 0 || nPort > 65535) {
        *pError = "'" + sHost + ":" + std::to_string(nPort) +
                  "' is not an IPv4 address with a port from 0 to 65535";
        return false;
    }
    const OsSocket socket = OsCreateTcpSocket();
    if (socket == OS_INVALID_SOCKET) {
        *pError = OsSocketErrorText(OsLastSocketError());
        return false;
    }
    OsSetReuseAddress(socket);
    if (!OsBind(socket, nAddress, static_cast<unsigned short>(nPort)) ||
        !OsSetNonBlocking(socket) || !OsListen(socket, BACKLOG)) {
        *pError = "cannot listen on " + sHost + ":" + std::to_string(nPort) + ": " +
                  OsSocketErrorText(OsLastSocketError());
        // Closed only after the error text is built, because closing could overwrite the system's
        // last error.
        OsCloseSocket(socket);
        return false;
    }
    unsigned short nBound = 0;
    // With port 0 the system chooses, so the real port is read back from the socket for GetPort.
    OsGetSockName(socket, nullptr, &nBound);
    m_nSocket = socket;
    m_nPort = nBound;
    return true;
}

void CFrontListener::Close() {
    if (m_nSocket != OS_INVALID_SOCKET) {
        OsCloseSocket(m_nSocket);
        m_nSocket = OS_INVALID_SOCKET;
    }
}

void CFrontListener::GetIds(int *pReadId, int *pWriteId) {
    *pReadId = m_nSocket != OS_INVALID_SOCKET ? m_nSocket : 0;
    *pWriteId = 0;
}

// Accepts one connection per call. A failed accept is skipped and still returns 0.
int CFrontListener::HandleInput() {
    const OsSocket socket = OsAccept(m_nSocket, nullptr, nullptr);
    if (socket != OS_INVALID_SOCKET) {
        // No pointer to the channel is kept here, so the callback has to take it over.
        m_accept(new CTcpChannel(socket));
    }
    return 0;
}
