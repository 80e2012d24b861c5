#include "channelprotocol/channelprotocol.h"

#include <algorithm>
#include <cstring>

#include "network/channel.h"
#include "platform/osclock.h"
#include "platform/ossocket.h"
#include "platform/osthread.h"

static const int MAX_READS_PER_INPUT = 8;
static const int MAX_WRITES_PER_FLUSH = 8;
static const int MAX_WRITE_SIZE = 8192;
// Posted to itself: the channel holds input that the socket does not report.
static const int EVENT_INPUT_HELD = 0x1010;

CChannelProtocol::CChannelProtocol(CReactor *pReactor, CChannel *pChannel, int nRecvBufferSize)
    : CProtocol(pReactor, 0, nullptr, nullptr),
      m_pChannel(pChannel),
      m_sendCache(SEND_BLOCK_SIZE),
      m_bWaitWritable(false) {
    m_recvBuffer.Allocate(nRecvBufferSize, 0);
    m_recvBuffer.AllocateMax();
    m_recvBuffer.Truncate(0);
    SetTimer(1, 1000);
}

int CChannelProtocol::Send(CPackage *pPackage, CProtocol * /*pUpper*/) {
    return m_sendCache.Append(pPackage->Data(), pPackage->Length()) != nullptr ? 0 : -1;
}

int CChannelProtocol::HandleInput() {
    for (int i = 0; i < MAX_READS_PER_INPUT; i++) {
        // Unconsumed bytes move to the front, new ones are read behind them.
        const int nHeld = m_recvBuffer.Length();
        const char *pHeld = m_recvBuffer.Data();
        char *pStart = m_recvBuffer.AllocateMax();
        const int nCapacity = m_recvBuffer.Length();
        std::memmove(pStart, pHeld, nHeld);
        const int nRead = m_pChannel->Read(nCapacity - nHeld, pStart + nHeld);
        m_recvBuffer.Truncate(nHeld + (nRead > 0 ? nRead : 0));
        if (nRead < 0) {
            NotifyError(EVENT_READ_FAILED, 0, this);
            return -1;
        }
        if (nRead == 0) {
            return 0;
        }
        const int nResult = OnRecvPackage(&m_recvBuffer);
        if (nResult != 0) {
            return nResult;
        }
        // A read that left room had taken what the socket held: asking again
        // would only be told "nothing" (and what comes meanwhile makes the
        // socket readable for the next wait).
        if (nRead < nCapacity - nHeld && !m_pChannel->HasHeldInput()) {
            return 0;
        }
    }
    // The read limit, with bytes left inside the channel: no socket event
    // would come for them.
    if (m_pChannel->HasHeldInput()) {
        PostEvent(EVENT_INPUT_HELD, 0, nullptr);
    }
    return 0;
}

int CChannelProtocol::HandleEvent(int nEventId, int /*nParam*/, void * /*pParam*/) {
    return nEventId == EVENT_INPUT_HELD ? HandleInput() : 0;
}

void CChannelProtocol::GetIds(int *pReadId, int *pWriteId) {
    const bool bAvailable = m_pChannel->Available();
    *pReadId = bAvailable ? m_pChannel->GetId() : 0;
    *pWriteId = bAvailable && !m_sendCache.IsEmpty() ? m_pChannel->GetId() : 0;
}

int CChannelProtocol::Flush() {
    if (!m_pChannel->CheckConnection()) {
        return 0;
    }
    const int nResult = WriteCache();
    if (nResult < 0) {
        NotifyError(EVENT_WRITE_FAILED, 0, this);
        return nResult;
    }
    return 0;
}

void CChannelProtocol::WriteAhead() {
    if (!m_bWaitWritable && !m_sendCache.IsEmpty() && m_pChannel->Available() &&
        m_pChannel->CheckConnection()) {
        WriteCache();
    }
}

int CChannelProtocol::WriteCache() {
    m_bWaitWritable = false;
    int nTotal = 0;
    for (int i = 0; i < MAX_WRITES_PER_FLUSH; i++) {
        int nCount = 0;
        const char *pData = m_sendCache.Peek(MAX_WRITE_SIZE, &nCount);
        if (pData == nullptr) {
            break;
        }
        const int nWritten = m_pChannel->Write(nCount, pData);
        if (nWritten < 0) {
            m_bWaitWritable = true;
            return nWritten;
        }
        m_sendCache.Consume(nWritten);
        nTotal += nWritten;
        if (nWritten < nCount) {
            m_bWaitWritable = true;
            break;
        }
    }
    return nTotal;
}

int CChannelProtocol::Drain(unsigned int nLimitMs, unsigned int nStallLimitMs) {
    const unsigned int nStart = OsMonotonicMillisecondClock();
    unsigned int nLastTaken = nStart;
    int nLastUnacknowledged = 0;
    for (;;) {
        int nWritten = 0;
        if (m_pChannel->CheckConnection()) {
            nWritten = WriteCache();
            if (nWritten < 0) {
                NotifyError(EVENT_WRITE_FAILED, 0, this);
                return nWritten;
            }
        }
        // Written is not yet delivered: closing a socket with input left
        // unread resets the connection, and the system then drops what the
        // peer has not acknowledged. (A closed channel's socket number may
        // belong to another socket by now: it is not asked.)
        const bool bCached = !m_sendCache.IsEmpty();
        const bool bConnected = m_pChannel->IsConnected();
        const int nUnacknowledged = bConnected ? OsUnacknowledgedBytes(m_pChannel->GetId()) : 0;
        if (!bCached && nUnacknowledged == 0) {
            return 0;
        }
        // The peer takes bytes while the socket has room for more of the
        // cache or while what it had not acknowledged shrinks.
        const unsigned int nNow = OsMonotonicMillisecondClock();
        if (nWritten > 0 || nUnacknowledged < nLastUnacknowledged) {
            nLastTaken = nNow;
        }
        nLastUnacknowledged = nUnacknowledged;
        const unsigned int nElapsed = nNow - nStart;
        const unsigned int nStalled = nNow - nLastTaken;
        if (!bConnected || nElapsed >= nLimitMs || nStalled >= nStallLimitMs) {
            return 1;
        }
        const unsigned int nWait = std::min(nLimitMs - nElapsed, nStallLimitMs - nStalled);
        if (!bCached && nUnacknowledged < 0) {
            return AwaitPeerEnd(nWait);
        }
        if (bCached) {
            OsWaitWritable(m_pChannel->GetId(), static_cast<int>(nWait));
        } else {
            OsSleepMilliseconds(1);  // acknowledgements raise no socket event
        }
    }
}

int CChannelProtocol::AwaitPeerEnd(unsigned int nWaitMs) {
    const unsigned int nStart = OsMonotonicMillisecondClock();
    const int nSocket = m_pChannel->GetId();
    if (!OsShutdownSending(nSocket)) {
        return 1;
    }
    char buffer[4096];
    for (;;) {
        const int nRead = OsRecv(nSocket, buffer, sizeof(buffer));
        if (nRead == 0) {
            return 0;
        }
        // What the peer still sends is dropped: nobody reads it any more.
        const int nError = nRead < 0 ? OsLastSocketError() : 0;
        if (nRead < 0 && !OsIsWouldBlock(nError) && !OsIsInterrupted(nError)) {
            return 1;  // a reset: what the peer had not read yet is lost
        }
        const unsigned int nElapsed = OsMonotonicMillisecondClock() - nStart;
        if (nElapsed >= nWaitMs) {
            return 1;
        }
        if (nRead < 0) {
            OsWaitReadable(nSocket, static_cast<int>(nWaitMs - nElapsed));
        }
    }
}
