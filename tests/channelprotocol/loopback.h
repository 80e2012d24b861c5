// A loopback TCP connection for the channel-protocol tests: a CTcpServer on
// 127.0.0.1 with a port chosen by the system, the connected client channel (what
// a session owns) and the accepted peer, which plays the front with raw socket
// calls on its own socket. One thread drives the peer; the client belongs to
// whoever takes it (a channel protocol, a session). SendBytes hands bytes to
// a protocol layer as one package and returns the layer's result; CByteSink
// is an upper layer that keeps whatever reaches it, CLockedSink one that a
// test thread may look at while a reactor thread fills it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "channelprotocol/protocol.h"
#include "datastruct/package.h"
#include "network/channel.h"
#include "network/networkfactory.h"
#include "network/servicename.h"
#include "platform/osprobe.h"
#include "platform/ossocket.h"
#include "tcpnetwork/tcpserver.h"

// Service names with port 0 print a line when parsed; keep it out of the output.
inline std::unique_ptr<CServiceName> QuietServiceName(const std::string &location) {
    testing::internal::CaptureStdout();
    std::unique_ptr<CServiceName> name(new CServiceName(location.c_str()));
    testing::internal::GetCapturedStdout();
    return name;
}

// Waits up to nTimeoutMs for the socket to be ready for any of OS_POLL_READ
// and OS_POLL_WRITE.
inline bool WaitSocket(int nSocket, int nEvents, int nTimeoutMs = 2000) {
    OsPollEntry entry = {nSocket, nEvents, 0};
    return OsPoll(&entry, 1, nTimeoutMs) == 1;
}

// The bytes 0, 1, ... 250, 0, 1, ...: any lost, doubled or reordered stretch
// shows at the peer.
inline std::string Pattern(size_t nOffset, size_t nLength) {
    std::string bytes(nLength, '\0');
    for (size_t i = 0; i < nLength; i++) {
        bytes[i] = static_cast<char>((nOffset + i) % 251);
    }
    return bytes;
}

class CLoopback {
public:
    CLoopback() = default;
    ~CLoopback() {
        ClosePeer();
        if (m_pClient != nullptr) {
            m_pClient->Disconnect();
            delete m_pClient;
        }
    }
    CLoopback(const CLoopback &) = delete;
    CLoopback &operator=(const CLoopback &) = delete;

    // Listens, connects a client through the network factory chain and accepts
    // the peer. Call with ASSERT_TRUE.
    bool Open() {
        m_serverName = QuietServiceName("tcp://127.0.0.1:0");
        m_server.reset(new CTcpServer(m_serverName.get()));
        if (m_server->GetPort() <= 0) {
            return false;
        }
        std::unique_ptr<CServiceName> clientName =
            QuietServiceName("tcp://127.0.0.1:" + std::to_string(m_server->GetPort()));
        m_pClient = CNetworkFactory::GetInstance()->Connect(clientName.get());
        if (m_pClient == nullptr || !WaitSocket(m_server->GetId(), OS_POLL_READ)) {
            return false;
        }
        m_pPeer.reset(m_server->Accept());
        return m_pPeer != nullptr;
    }

    CChannel *Client() const { return m_pClient; }
    // The client channel, owned by the caller from now on.
    CChannel *TakeClient() {
        CChannel *pClient = m_pClient;
        m_pClient = nullptr;
        return pClient;
    }
    // The client's socket, owned by the caller from now on (to wrap it in a
    // channel of the test's own kind); the client channel object is dropped,
    // which leaves its socket open.
    int TakeClientSocket() {
        const int nSocket = m_pClient->GetId();
        delete TakeClient();
        return nSocket;
    }
    int ClientSocket() const { return m_pClient->GetId(); }
    int PeerSocket() const { return m_pPeer->GetId(); }
    CTcpServer *Server() const { return m_server.get(); }

    // Writes everything on the peer's (non-blocking) socket, waiting while it
    // is full.
    bool PeerWrite(const std::string &bytes) {
        size_t nDone = 0;
        while (nDone < bytes.size()) {
            const int n =
                OsSend(PeerSocket(), bytes.data() + nDone, static_cast<int>(bytes.size() - nDone));
            if (n > 0) {
                nDone += static_cast<size_t>(n);
            } else if (!WaitSocket(PeerSocket(), OS_POLL_WRITE)) {
                return false;
            }
        }
        return true;
    }

    // Reads until nSize bytes came, the peer saw the end of the stream, or
    // nothing came for nTimeoutMs.
    std::string PeerRead(size_t nSize, int nTimeoutMs = 2000) {
        std::string received;
        char buffer[65536];
        while (received.size() < nSize && !m_bPeerEof) {
            if (!WaitSocket(PeerSocket(), OS_POLL_READ, nTimeoutMs)) {
                break;
            }
            const size_t nWanted = std::min(sizeof(buffer), nSize - received.size());
            const int n = OsRecv(PeerSocket(), buffer, static_cast<int>(nWanted));
            if (n > 0) {
                received.append(buffer, static_cast<size_t>(n));
            } else if (n == 0) {
                m_bPeerEof = true;
            } else if (const int nError = OsLastSocketError();
                       !OsIsWouldBlock(nError) && !OsIsInterrupted(nError)) {
                break;
            }
        }
        return received;
    }

    // PeerRead; when it ended at the end of the stream, the peer then closes
    // its end, as a front does (where the system does not tell what the peer
    // has acknowledged, the client's orderly close waits for that).
    std::string PeerReadAndCloseAtEnd(size_t nSize, int nTimeoutMs = 2000) {
        std::string received = PeerRead(nSize, nTimeoutMs);
        if (m_bPeerEof) {
            ClosePeer();
        }
        return received;
    }

    // True when the peer reads the end of the stream (after reading nothing else).
    bool PeerSeesEof(int nTimeoutMs = 2000) {
        if (!m_bPeerEof) {
            const std::string extra = PeerRead(1, nTimeoutMs);
            if (!extra.empty()) {
                return false;
            }
        }
        return m_bPeerEof;
    }

    // Closes the peer's end; with bytes unread on it the client gets a reset.
    void ClosePeer() {
        if (m_pPeer != nullptr) {
            m_pPeer->Disconnect();
            m_pPeer.reset();
        }
    }

    // Bytes waiting to be read on a socket.
    static int Pending(int nSocket) { return OsBytesToRead(nSocket); }

    enum { SEND_BUFFER = true, RECEIVE_BUFFER = false };
    static void SetBufferSize(int nSocket, bool bSend, int nSize) {
        OsSetSocketBufferSize(nSocket, bSend, nSize);
    }

private:
    std::unique_ptr<CServiceName> m_serverName;
    std::unique_ptr<CTcpServer> m_server;
    CChannel *m_pClient = nullptr;
    std::unique_ptr<CChannel> m_pPeer;
    bool m_bPeerEof = false;
};

inline int SendBytes(CProtocol *pProtocol, const std::string &bytes) {
    CPackage package;
    package.Allocate(static_cast<int>(bytes.size()), 0);
    std::memcpy(package.AllocateMax(), bytes.data(), bytes.size());
    return pProtocol->Send(&package, nullptr);
}

class CByteSink : public CProtocol {
public:
    explicit CByteSink(CReactor *pReactor) : CProtocol(pReactor, 0, nullptr, nullptr) {}
    int Pop(CPackage *pData, CProtocol * /*pLower*/) override {
        m_bytes.append(pData->Data(), pData->Length());
        pData->Pop(pData->Length());
        return 0;
    }
    std::string m_bytes;
};

// An upper layer that keeps what reaches it (on the reactor thread) for a
// test thread to look at.
class CLockedSink : public CProtocol {
public:
    explicit CLockedSink(CReactor *pReactor) : CProtocol(pReactor, 0, nullptr, nullptr) {}
    int Pop(CPackage *pData, CProtocol * /*pLower*/) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bytes.append(pData->Data(), pData->Length());
        pData->Pop(pData->Length());
        return 0;
    }
    std::string Bytes() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_bytes;
    }

private:
    std::mutex m_lock;
    std::string m_bytes;
};
