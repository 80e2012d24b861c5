#include "event/pipeeventhandler.h"

#include <cstdio>

#include "event/reactor.h"
#include "platform/osclock.h"
#include "platform/osprocess.h"
#include "utility/fatalerror.h"
#include "utility/monitor.h"

static const int PIPE_WAIT_MS = 5000;

CPipeEventHandler::CPipeEventHandler(CReactor *pReactor, int nBasePort)
    : CPipeEventHandler(pReactor, nBasePort + OsProcessId() % 50, true) {}

CPipeEventHandler::CPipeEventHandler(CReactor *pReactor) : CPipeEventHandler(pReactor, 0, false) {}

CPipeEventHandler::CPipeEventHandler(CReactor *pReactor, int nPort, bool bAnnounce)
    : CEventHandler(pReactor),
      m_readSocket(OS_INVALID_SOCKET),
      m_writeSocket(OS_INVALID_SOCKET),
      m_nBytesWritten(0),
      m_nBytesRead(0),
      m_nPort(nPort) {
    if (bAnnounce) {
        char szServiceName[64];
        std::snprintf(szServiceName, sizeof(szServiceName), "tcp://127.0.0.1:%d", m_nPort);
        std::printf("pSvc=%s getpid=%d\n", szServiceName, OsProcessId());
    }
    m_nPort = BuildPair(m_nPort);
    pReactor->RegisterIO(this);
    pReactor->SetWaker(this);
}

// The listening end on 127.0.0.1: the computed port, or, when another process
// holds it, one the system assigns.
static OsSocket Listen(unsigned int nLoopback, int nPort, unsigned short *pBoundPort) {
    OsSocket server = OsCreateTcpSocket();
    if (server == OS_INVALID_SOCKET) {
        RUNTIME_ERROR("Can not create socket for tcp CServer");
    }
    OsSetReuseAddress(server);
    if (!OsBind(server, nLoopback, static_cast<unsigned short>(nPort)) &&
        !OsBind(server, nLoopback, 0)) {
        RUNTIME_ERROR("Can not bind port for tcp CServer");
    }
    if (!OsSetNonBlocking(server)) {
        RUNTIME_ERROR("Can not set FIONBIO for socket");
    }
    if (!OsListen(server, 5)) {
        RUNTIME_ERROR("Server can not listen");
    }
    OsGetSockName(server, nullptr, pBoundPort);
    return server;
}

// Accepts the connection of our own connecting socket: another local process
// could connect first and must not become the writer's peer.
static OsSocket AcceptOwnConnection(OsSocket server, OsSocket client) {
    unsigned int nClientAddress = 0;
    unsigned short nClientPort = 0;
    OsGetSockName(client, &nClientAddress, &nClientPort);
    const unsigned int nDeadline = OsMonotonicMillisecondClock() + PIPE_WAIT_MS;
    while (static_cast<int>(nDeadline - OsMonotonicMillisecondClock()) > 0) {
        OsPollEntry entry = {server, OS_POLL_READ, 0};
        OsPoll(&entry, 1, static_cast<int>(nDeadline - OsMonotonicMillisecondClock()));
        unsigned int nPeerAddress = 0;
        unsigned short nPeerPort = 0;
        const OsSocket accepted = OsAccept(server, &nPeerAddress, &nPeerPort);
        if (accepted == OS_INVALID_SOCKET) {
            continue;
        }
        if (nPeerAddress == nClientAddress && nPeerPort == nClientPort) {
            return accepted;
        }
        OsCloseSocket(accepted);
    }
    return OS_INVALID_SOCKET;
}

int CPipeEventHandler::BuildPair(int nPort) {
    unsigned int nLoopback = 0;
    OsParseIpv4("127.0.0.1", &nLoopback);
    unsigned short nBoundPort = 0;
    const OsSocket server = Listen(nLoopback, nPort, &nBoundPort);

    OsSocket client = OsCreateTcpSocket();
    if (client == OS_INVALID_SOCKET) {
        DESIGN_ERROR("Can not create socket for Pipe");
    }
    OsSetReuseAddress(client);
    // A wake-up byte must leave at once, not wait for the previous one's
    // acknowledgement.
    OsSetNoDelay(client);
    if (!OsSetNonBlocking(client)) {
        RUNTIME_ERROR("Can not set FIONBIO\n");
    }
    const int nConnect = OsConnect(client, nLoopback, nBoundPort);
    if (nConnect == 0) {
        m_writeSocket = client;
    }

    m_readSocket = AcceptOwnConnection(server, client);
    if (m_readSocket == OS_INVALID_SOCKET) {
        DESIGN_ERROR("create pipe_server failed!!");
    }
    OsSetNonBlocking(m_readSocket);

    if (m_writeSocket == OS_INVALID_SOCKET) {
        const int nWritable = nConnect < 0 ? -1 : OsWaitWritable(client, PIPE_WAIT_MS);
        if (nWritable == 0) {
            DESIGN_ERROR("create pipe_client failed!!");
        }
        if (nWritable < 0 || !OsGetPeerName(client, nullptr, nullptr)) {
            OsCloseSocket(client);
            DESIGN_ERROR("create Pipe_client failed!!");
        }
        m_writeSocket = client;
    }
    OsCloseSocket(server);
    return nBoundPort;
}

CPipeEventHandler::~CPipeEventHandler() {
    GetReactor()->SetWaker(nullptr);
    OsCloseSocket(m_writeSocket);
    OsCloseSocket(m_readSocket);
}

void CPipeEventHandler::GetIds(int *pReadId, int *pWriteId) {
    *pReadId = m_readSocket;
    *pWriteId = 0;
}

int CPipeEventHandler::HandleInput() {
    // Reading the byte (and deferring its acknowledgement) takes a few
    // microseconds that need not delay what the reactor was woken for. The
    // reactor stays awake until its next wait, so what is handed over from
    // here on is taken up by the next turn without a byte.
    GetReactor()->AskForIds();
    // Nothing ever travels back on the pair: an acknowledgement sent by the
    // read would be work on the reactor's thread, between the wake-up and
    // what it was woken for.
    OsDeferNextAck(m_readSocket);
    char chByte;
    const int nResult = OsRecv(m_readSocket, &chByte, 1);
    if (nResult == 1) {
        m_nBytesRead++;
    } else {
        const int nError = OsLastSocketError();
        ReportEvent("Pipe", 3, "read notify error from pipe ret=%d last error=%d", nResult, nError);
        std::fprintf(stderr, "READ::: %s\n", OsSocketErrorText(nError));
    }
    return 0;
}

void CPipeEventHandler::Notify() {
    GetReactor()->NoteHandOver();
    // The work handed over before this call is published; an awake reactor
    // asks for it before it next waits, so only a waiting one needs a byte.
    // Nothing else holds a byte back: a request that found the reactor
    // waiting and sent none would wait for the end of its idle wait.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!GetReactor()->IsWaiting() || m_nBytesWritten > m_nBytesRead) {
        return;
    }
    const char chByte = 0;
    const int nResult = OsSend(m_writeSocket, &chByte, 1);
    if (nResult == 1) {
        m_nBytesWritten++;
    } else {
        const int nError = OsLastSocketError();
        ReportEvent("Pipe", 3, "write notify error to pipe ret=%d last error=%d", nResult, nError);
        std::fprintf(stderr, "write::: %s\n", OsSocketErrorText(nError));
    }
}
