// Process probes for the lifecycle tests: the number of threads of this
// process, and a loopback listener that never accepts on its own, whose
// queue can be filled so that connection attempts to it hang.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "waitfor.h"

// The threads of this process.
inline int ThreadCount() {
    int nCount = 0;
    if (DIR *pDir = opendir("/proc/self/task")) {
        while (const dirent *pEntry = readdir(pDir)) {
            nCount += pEntry->d_name[0] != '.' ? 1 : 0;
        }
        closedir(pDir);
    }
    return nCount;
}

// A loopback listener that never accepts: the system completes connections
// into its queue until the queue is full, after which attempts hang.
class CSilentListener {
public:
    explicit CSilentListener(int nBacklog) {
        m_nSocket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t nLength = sizeof(address);
        if (bind(m_nSocket, reinterpret_cast<sockaddr *>(&address), nLength) == 0 &&
            listen(m_nSocket, nBacklog) == 0 &&
            getsockname(m_nSocket, reinterpret_cast<sockaddr *>(&address), &nLength) == 0) {
            m_nPort = ntohs(address.sin_port);
        }
    }
    ~CSilentListener() {
        for (int nSocket : m_fillers) {
            close(nSocket);
        }
        Close();
    }
    CSilentListener(const CSilentListener &) = delete;
    CSilentListener &operator=(const CSilentListener &) = delete;

    int GetPort() const { return m_nPort; }
    // The connections FillQueue completed, and those Drain accepted: the
    // queued ones and any attempt that got through after them.
    int GetQueued() const { return m_nQueued; }
    int GetAccepted() const { return m_nAccepted; }
    void Close() {
        if (m_nSocket >= 0) {
            close(m_nSocket);
            m_nSocket = -1;
        }
    }
    // Drops the sockets that fill the queue and accepts (and closes) every
    // connection waiting in it, so that a hanging attempt gets through at its
    // next retry.
    void Drain() {
        for (int nSocket : m_fillers) {
            close(nSocket);
        }
        m_fillers.clear();
        pollfd entry = {m_nSocket, POLLIN, 0};
        while (poll(&entry, 1, 0) == 1) {
            const int nSocket = accept(m_nSocket, nullptr, nullptr);
            if (nSocket < 0) {
                return;
            }
            close(nSocket);
            m_nAccepted++;
        }
    }
    // Connects until an attempt no longer completes within 200 ms.
    void FillQueue() {
        for (int i = 0; i < 16; i++) {
            const int nSocket = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            m_fillers.push_back(nSocket);
            sockaddr_in address = {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<uint16_t>(m_nPort));
            connect(nSocket, reinterpret_cast<sockaddr *>(&address), sizeof(address));
            const bool bConnected = WaitFor(
                [&] {
                    sockaddr_in peer;
                    socklen_t nLength = sizeof(peer);
                    return getpeername(nSocket, reinterpret_cast<sockaddr *>(&peer), &nLength) == 0;
                },
                std::chrono::milliseconds(200));
            if (!bConnected) {
                return;
            }
            m_nQueued++;
        }
    }

private:
    int m_nSocket = -1;
    int m_nPort = 0;
    std::vector<int> m_fillers;
    int m_nQueued = 0;
    int m_nAccepted = 0;
};
