/*
 * Moves bytes over a non-blocking TCP socket, serving small reads from a read-ahead buffer so that
 * several of them can cost one receive. ReadImp and WriteImp share a convention: a positive count
 * of bytes moved, 0 for nothing now, -1 for a lost connection. Writes are not buffered, so a count
 * below nSize leaves the rest to the caller.
 */
#include "tcpnetwork/tcpchannel.h"

#include <algorithm>
#include <cstring>

#include "platform/ossocket.h"
#include "utility/fatalerror.h"

CTcpChannel::CTcpChannel(int nSocket)
    : CChannel(nSocket), m_nHeldStart(0), m_nHeldEnd(0), m_nRemoteAddress(0), m_nLocalAddress(0) {
    if (!OsSetNonBlocking(nSocket)) {
        RUNTIME_ERROR("Can not set FIONBIO\n");
    }
    OsSetNoDelay(nSocket);
    if (!OsGetPeerName(nSocket, &m_nRemoteAddress, nullptr)) {
        m_nRemoteAddress = 0;
    }
    if (!OsGetSockName(nSocket, &m_nLocalAddress, nullptr)) {
        m_nLocalAddress = 0;
    }
    OsFormatIpv4(m_nRemoteAddress, m_szRemoteName);
    OsFormatIpv4(m_nLocalAddress, m_szLocalName);
}

CTcpChannel::~CTcpChannel() = default;

// A non-blocking call cut short by a signal moved nothing, so it counts as
// "nothing now" rather than as a broken connection.
static bool IsNothingNow(int nError) {
    return nError == 0 || OsIsWouldBlock(nError) || OsIsInterrupted(nError);
}

int CTcpChannel::ReadImp(int nSize, char *pBuffer) {
    // A receive of 0 bytes means the peer closed, so an empty request must
    // not reach the socket.
    if (nSize <= 0) {
        return 0;
    }
    // The held bytes are [m_nHeldStart, m_nHeldEnd), none when the two are equal. Only then is the
    // socket read, or newer bytes would overtake held ones; a large request then goes straight
    // into the caller's buffer and saves a copy.
    if (m_nHeldStart == m_nHeldEnd) {
        if (nSize >= READ_AHEAD_SIZE) {
            return Receive(nSize, pBuffer);
        }
        if (m_pReadAhead == nullptr) {
            m_pReadAhead.reset(new char[READ_AHEAD_SIZE]);
        }
        const int nRead = Receive(READ_AHEAD_SIZE, m_pReadAhead.get());
        if (nRead <= 0) {
            return nRead;
        }
        m_nHeldStart = 0;
        m_nHeldEnd = nRead;
    }
    // May be less than asked for: after a receive of 300 bytes, a read of 100 leaves [100, 300),
    // and a read of 500 then returns 200 without touching the socket.
    const int nCopied = std::min(nSize, m_nHeldEnd - m_nHeldStart);
    std::memcpy(pBuffer, m_pReadAhead.get() + m_nHeldStart, static_cast<size_t>(nCopied));
    m_nHeldStart += nCopied;
    return nCopied;
}

int CTcpChannel::Receive(int nSize, char *pBuffer) {
    const int nRead = OsRecv(GetId(), pBuffer, nSize);
    if (nRead > 0) {
        return nRead;
    }
    // The end of the stream becomes -1, since 0 already means "nothing now" to the callers of this
    // method.
    if (nRead == 0) {
        return -1;
    }
    return IsNothingNow(OsLastSocketError()) ? 0 : -1;
}

int CTcpChannel::WriteImp(int nSize, const char *pBuffer) {
    if (nSize <= 0) {
        return 0;
    }
    const int nWritten = OsSend(GetId(), pBuffer, nSize);
    if (nWritten > 0) {
        return nWritten;
    }
    if (nWritten == 0) {
        return -1;
    }
    return IsNothingNow(OsLastSocketError()) ? 0 : -1;
}

bool CTcpChannel::AvailableImp() {
    return true;
}

bool CTcpChannel::DisconnectImp() {
    OsCloseSocket(GetId());
    return false;
}

bool CTcpChannel::CheckConnectionImp() {
    return true;
}
