// Process probes for the lifecycle tests: the number of threads of this
// process, and a loopback listener that never accepts on its own, whose
// queue can be filled so that connection attempts to it hang, and which sees
// the attempts that hang.
#pragma once

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/osprobe.h"
#include "platform/ossocket.h"
#include "waitfor.h"

// The threads of this process.
inline int ThreadCount() {
    return OsThreadCount();
}

// A loopback listener that never accepts: the system completes connections
// into its queue until the queue is full, after which attempts hang. The
// queued connections never read; given a receive buffer size, each takes
// only about that much of what the client sends.
class CSilentListener {
public:
    explicit CSilentListener(int nBacklog, int nReceiveBuffer = 0) {
        m_socket = OsCreateTcpSocket();
        unsigned short nPort = 0;
        // Set before listening: the queued connections inherit it, and their
        // window is made to fit it.
        const bool bBuffered =
            nReceiveBuffer == 0 || OsSetSocketBufferSize(m_socket, false, nReceiveBuffer);
        if (bBuffered && OsParseIpv4("127.0.0.1", &m_nLoopback) &&
            OsBind(m_socket, m_nLoopback, 0) && OsListen(m_socket, nBacklog) &&
            OsGetSockName(m_socket, nullptr, &nPort)) {
            m_nPort = nPort;
        }
    }
    ~CSilentListener() {
        CloseFillers();
        Close();
    }
    CSilentListener(const CSilentListener &) = delete;
    CSilentListener &operator=(const CSilentListener &) = delete;

    int GetPort() const { return m_nPort; }
    void Close() {
        if (m_socket != OS_INVALID_SOCKET) {
            OsCloseSocket(m_socket);
            m_socket = OS_INVALID_SOCKET;
        }
    }
    // The connection attempts to this listener that hang: the system's TCP
    // sockets (of every process) whose first packet to this port is not
    // answered yet, those FillQueue left included.
    int CountHangingAttempts() const {
        const unsigned int TCP_SYN_SENT = 2;
        std::ifstream table("/proc/net/tcp");
        std::string line;
        int nCount = 0;
        while (std::getline(table, line)) {
            unsigned int nPort = 0;
            unsigned int nState = 0;
            if (std::sscanf(line.c_str(), " %*u: %*x:%*x %*x:%x %x", &nPort, &nState) == 2 &&
                nPort == static_cast<unsigned int>(m_nPort) && nState == TCP_SYN_SENT) {
                nCount++;
            }
        }
        return nCount;
    }
    // Connects until an attempt no longer completes within 200 ms.
    void FillQueue() {
        for (int i = 0; i < 16; i++) {
            const OsSocket filler = OsCreateTcpSocket();
            m_fillers.push_back(filler);
            OsSetNonBlocking(filler);
            OsConnect(filler, m_nLoopback, static_cast<unsigned short>(m_nPort));
            const bool bConnected = WaitFor([&] { return OsGetPeerName(filler, nullptr, nullptr); },
                                            std::chrono::milliseconds(200));
            if (!bConnected) {
                return;
            }
        }
    }

private:
    void CloseFillers() {
        for (OsSocket filler : m_fillers) {
            OsCloseSocket(filler);
        }
        m_fillers.clear();
    }

    OsSocket m_socket = OS_INVALID_SOCKET;
    unsigned int m_nLoopback = 0;
    int m_nPort = 0;
    std::vector<OsSocket> m_fillers;
};
