/*
 * Takes incoming IPv4 connections and passes them on through two callbacks: a finished channel to
 * m_accept, or the peer's address and a reason to m_refuse. The socket is in one of three states:
 * none, listening, or bound without listening after Pause. m_bListening tells the last two apart,
 * and the reactor is offered the socket only while it listens. With TLS a connection first waits
 * in m_handshakes until OnHandshakeDone ends it.
 */
#include "frontlistener.h"

#include "event/reactor.h"
#include "platform/ossocket.h"
#include "sslnetwork/sslservercontext.h"
#include "tcpnetwork/tcpchannel.h"

CFrontListener::CFrontListener(CReactor *pReactor, Acceptor accept, Refusal refuse,
                               CSslServerContext *pTls)
    : CEventHandler(pReactor),
      m_accept(accept),
      m_refuse(refuse),
      m_pTls(pTls),
      m_nSocket(OS_INVALID_SOCKET),
      m_bListening(false),
      m_nPort(0) {}

CFrontListener::~CFrontListener() {
    Close();
}

bool CFrontListener::Listen(const std::string &sHost, int nPort, std::string *pError) {
    // Drops the present socket first, also one held by Pause, which would stand in the way of
    // binding its port again. m_sHost and m_nPort change only on success, so a failed Resume can
    // be tried again.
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
        !OsSetNonBlocking(socket) || !OsListen(socket, OS_MAX_BACKLOG)) {
        *pError = "cannot listen on " + sHost + ":" + std::to_string(nPort) + ": " +
                  OsSocketErrorText(OsLastSocketError());
        // Closed only after the error text is made, as closing may change the system's last error.
        OsCloseSocket(socket);
        return false;
    }
    unsigned short nBound = 0;
    // Port 0 lets the system choose, so the port really bound is asked for; Pause and Resume need
    // that number.
    OsGetSockName(socket, nullptr, &nBound);
    m_nSocket = socket;
    m_bListening = true;
    m_sHost = sHost;
    m_nPort = nBound;
    return true;
}

void CFrontListener::Close() {
    if (m_nSocket != OS_INVALID_SOCKET) {
        OsCloseSocket(m_nSocket);
        m_nSocket = OS_INVALID_SOCKET;
    }
    m_bListening = false;
}

void CFrontListener::Pause() {
    if (!m_bListening) {
        return;
    }
    // The listening socket goes before the second one is bound to its port. If that bind fails,
    // m_nSocket stays invalid and Resume asks for the port anew.
    Close();
    unsigned int nAddress = 0;
    OsParseIpv4(m_sHost.c_str(), &nAddress);
    const OsSocket held = OsCreateTcpSocket();
    if (held == OS_INVALID_SOCKET) {
        return;
    }
    OsSetReuseAddress(held);
    if (OsBind(held, nAddress, static_cast<unsigned short>(m_nPort)) && OsSetNonBlocking(held)) {
        m_nSocket = held;
    } else {
        OsCloseSocket(held);
    }
}

bool CFrontListener::Resume(std::string *pError) {
    if (m_bListening) {
        return true;
    }
    // Turning the held socket into a listening one never gives up the port in between.
    if (m_nSocket != OS_INVALID_SOCKET && OsListen(m_nSocket, OS_MAX_BACKLOG)) {
        m_bListening = true;
        return true;
    }
    // The port could not be held: ask for it again.
    return Listen(m_sHost, m_nPort, pError);
}

void CFrontListener::GetIds(int *pReadId, int *pWriteId) {
    *pReadId = m_bListening ? m_nSocket : 0;
    *pWriteId = 0;
}

int CFrontListener::HandleInput() {
    unsigned int nAddress = 0;
    unsigned short nPort = 0;
    // Takes one connection per call. The socket does not block, so a connection that vanished
    // meanwhile gives an invalid socket instead of stalling the reactor.
    const OsSocket socket = OsAccept(m_nSocket, &nAddress, &nPort);
    if (socket == OS_INVALID_SOCKET) {
        return 0;
    }
    if (m_pTls == nullptr) {
        m_accept(new CTcpChannel(socket));
        return 0;
    }
    char szAddress[16];
    OsFormatIpv4(nAddress, szAddress);
    const std::string sPeer = std::string(szAddress) + ":" + std::to_string(nPort);
    CSslServerHandshake *pHandshake = m_pTls->StartHandshake(GetReactor(), socket, this);
    if (pHandshake == nullptr) {
        m_refuse(sPeer, "no TLS connection object could be made");
        return 0;
    }
    // Stored before it is registered, so that OnHandshakeDone finds the entry and the peer's
    // address once the reactor drives the handshake.
    m_handshakes[pHandshake] = THandshake{std::unique_ptr<CSslServerHandshake>(pHandshake), sPeer};
    GetReactor()->RegisterIO(pHandshake);
    return 0;
}

void CFrontListener::OnHandshakeDone(CSslServerHandshake *pHandshake, CChannel *pChannel,
                                     const std::string &sFailure) {
    auto it = m_handshakes.find(pHandshake);
    // Copied, since erasing the entry destroys its string before m_refuse needs it.
    const std::string sPeer = it != m_handshakes.end() ? it->second.sPeer : std::string();
    // The handshake is over: it goes now, inside its own call, which touches
    // nothing of it after this one.
    if (it != m_handshakes.end()) {
        m_handshakes.erase(it);
    }
    if (pChannel != nullptr) {
        m_accept(pChannel);
    } else {
        m_refuse(sPeer, sFailure);
    }
}
