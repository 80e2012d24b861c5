// Helpers for tests that hold channels: a deleter that disconnects first (a
// channel does not close its socket when destroyed), a read of an exact
// number of bytes, a loopback port that refuses connections, the number
// of open file descriptors, to show that nothing leaks, and a closed standard
// input, which frees descriptor 0 for the next one the process opens.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

#include "network/channel.h"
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

inline int CountOpenFds() {
    int nCount = 0;
    DIR *pDir = opendir("/proc/self/fd");
    if (pDir == nullptr) {
        return -1;
    }
    while (readdir(pDir) != nullptr) {
        nCount++;
    }
    closedir(pDir);
    return nCount;
}

// Closes standard input for the holder's life; the destructor puts it back.
class CStandardInputClosed {
public:
    CStandardInputClosed() : m_nSaved(dup(0)) { close(0); }
    ~CStandardInputClosed() {
        dup2(m_nSaved, 0);
        close(m_nSaved);
    }
    CStandardInputClosed(const CStandardInputClosed &) = delete;
    CStandardInputClosed &operator=(const CStandardInputClosed &) = delete;

private:
    int m_nSaved;
};
