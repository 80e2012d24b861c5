// Helpers for tests that hold channels: a deleter that disconnects first (a
// channel does not close its socket when destroyed), a read of an exact
// number of bytes, a loopback port that refuses connections, a connected
// loopback socket pair, the number of open descriptors (handles on Windows),
// to show that nothing leaks, and a closed standard input, which frees
// descriptor 0 for the next one the process opens (Windows never hands out a
// socket 0).
#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include "network/channel.h"
#include "platform/osprobe.h"
#include "platform/ossocket.h"
#include "waitfor.h"

struct CChannelCloser {
    void operator()(CChannel *pChannel) const {
        pChannel->Disconnect();
        delete pChannel;
    }
};
typedef std::unique_ptr<CChannel, CChannelCloser> ChannelPtr;

// Reads exactly nSize bytes from a channel, waiting for them; fewer when the
// channel fails or the wait times out.
inline std::string ReadExactly(CChannel *pChannel, size_t nSize) {
    std::string received;
    char buffer[4096];
    WaitFor([&] {
        const size_t nWanted = std::min(sizeof(buffer), nSize - received.size());
        const int nRead = pChannel->Read(static_cast<int>(nWanted), buffer);
        if (nRead > 0) {
            received.append(buffer, static_cast<size_t>(nRead));
        }
        return nRead < 0 || received.size() == nSize;
    });
    return received;
}

// A loopback port that refuses connections for the holder's life: bound but
// not listening, so that nothing else is given the port meanwhile (a port
// that was only closed can go to the next listener, in this process or in a
// test running beside it). Port() is 0 when no port could be bound.
class CRefusedPort {
public:
    CRefusedPort() : m_socket(OsCreateTcpSocket()), m_nPort(0) {
        unsigned int nLoopback = 0;
        unsigned short nPort = 0;
        if (m_socket != OS_INVALID_SOCKET && OsParseIpv4("127.0.0.1", &nLoopback) &&
            OsBind(m_socket, nLoopback, 0) && OsGetSockName(m_socket, nullptr, &nPort)) {
            m_nPort = nPort;
        }
    }
    ~CRefusedPort() { OsCloseSocket(m_socket); }
    CRefusedPort(const CRefusedPort &) = delete;
    CRefusedPort &operator=(const CRefusedPort &) = delete;

    int Port() const { return m_nPort; }

private:
    OsSocket m_socket;
    int m_nPort;
};

// One address of each kind that could never be connected to, with the fault
// that refuses it.
struct TMalformedAddress {
    const char *pszAddress;
    const char *pszFault;
};
const TMalformedAddress MALFORMED_ADDRESSES[] = {
    {"tcp://127.0.0.1", "no port"},
    {"127.0.0.1:17001", "no channel kind followed by \"://\""},
    {"udp://127.0.0.1:17001", "unknown channel kind"},
    {"", "the address is empty"},
    {"tcp://127.0.0.1:70000", "the port is out of range (1 to 65535)"},
    {"tcp://127.0.0.1:abc", "the port is not a number"},
};

// The line that refuses it on standard error.
inline std::string RefusalLine(const TMalformedAddress &address) {
    return std::string("Address \"") + address.pszAddress + "\" refused: " + address.pszFault +
           "\n";
}

// A connected pair of loopback TCP sockets (blocking), made with the platform
// layer; false when any step fails. The caller closes both.
inline bool MakeSocketPair(OsSocket sockets[2]) {
    unsigned int nLoopback = 0;
    unsigned short nPort = 0;
    const OsSocket listener = OsCreateTcpSocket();
    sockets[0] = sockets[1] = OS_INVALID_SOCKET;
    if (listener == OS_INVALID_SOCKET) {
        return false;
    }
    if (OsParseIpv4("127.0.0.1", &nLoopback) && OsBind(listener, nLoopback, 0) &&
        OsListen(listener, 1) && OsGetSockName(listener, nullptr, &nPort)) {
        sockets[1] = OsCreateTcpSocket();
        if (sockets[1] != OS_INVALID_SOCKET && OsConnect(sockets[1], nLoopback, nPort) == 0) {
            sockets[0] = OsAccept(listener, nullptr, nullptr);
        }
    }
    OsCloseSocket(listener);
    if (sockets[0] == OS_INVALID_SOCKET && sockets[1] != OS_INVALID_SOCKET) {
        OsCloseSocket(sockets[1]);
        sockets[1] = OS_INVALID_SOCKET;
    }
    return sockets[0] != OS_INVALID_SOCKET;
}

inline int CountOpenFds() {
    return OsOpenHandleCount();
}

// Closes standard input for the holder's life; the destructor puts it back.
class CStandardInputClosed {
public:
    CStandardInputClosed() : m_nSaved(OsCloseStandardInput()) {}
    ~CStandardInputClosed() { OsRestoreStandardInput(m_nSaved); }
    CStandardInputClosed(const CStandardInputClosed &) = delete;
    CStandardInputClosed &operator=(const CStandardInputClosed &) = delete;

private:
    int m_nSaved;
};
