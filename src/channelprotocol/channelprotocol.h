// The bottom of every protocol stack: reads bytes from the session's channel
// into a receive buffer and hands them up; queues outgoing bytes in a send
// cache that is written when the socket is writable (and by a 1 s timer), or
// ahead of that, on the session's word, while the socket takes everything.
// One input event reads until a read leaves room in the receive buffer (the
// socket is then empty), at most 8 times; one flush writes at most 8 x 8192
// bytes, so one connection cannot hold the reactor thread for long; input
// that the channel still holds after the eighth read (decrypted TLS data,
// which the socket does not report) is read on the reactor's next turn.
#pragma once

#include "channelprotocol/protocol.h"
#include "datastruct/cachelist.h"

class CChannel;

class CChannelProtocol : public CProtocol {
public:
    static const int SEND_BLOCK_SIZE = 20000;
    static const int EVENT_READ_FAILED = 0x1001;
    static const int EVENT_WRITE_FAILED = 0x1002;

    // The channel is not owned; the receive buffer holds nRecvBufferSize bytes.
    CChannelProtocol(CReactor *pReactor, CChannel *pChannel, int nRecvBufferSize);

    // Queues the package's bytes; nothing is written here. -1 (nothing
    // queued) for a package larger than a cache block.
    int Send(CPackage *pPackage, CProtocol *pUpper) override;
    int HandleInput() override;
    int HandleOutput() override { return Flush(); }
    // The channel's held input, asked for by HandleInput.
    int HandleEvent(int nEventId, int nParam, void *pParam) override;
    void OnTimer(int /*nTimerId*/) override { Flush(); }
    void GetIds(int *pReadId, int *pWriteId) override;

    // Writes what the send cache holds, as far as the socket takes it; negative
    // (after the write-failed event) when the channel broke.
    int Flush();
    // Writes what the send cache holds unless the socket last refused some of
    // it, without raising the write-failed event: for a caller that must not
    // see the session go (the reactor asking for the ids). A failure leaves
    // the bytes cached, so the socket is watched for writing and HandleOutput
    // reports it.
    void WriteAhead();
    // Writes everything the send cache holds and waits until the peer has
    // acknowledged it, or, where the system does not tell, until the peer
    // has closed its end after the sending side was shut; on the calling
    // thread, for at most nLimitMs in all, and at most nStallLimitMs since
    // the peer last took a byte (since the last write where the system does
    // not tell): 0 when all went, 1 when the time ran out or the channel
    // closed before, negative (after the write-failed event) when the
    // channel broke.
    int Drain(unsigned int nLimitMs, unsigned int nStallLimitMs);
    // The bytes the send cache holds, not yet taken by the socket.
    size_t GetCachedBytes() const { return m_sendCache.GetSize(); }

private:
    // For Drain, once the socket holds everything where the system does not
    // tell what the peer acknowledged: shuts the sending side, so that the
    // peer reads it all and then the end, and reads and drops what the peer
    // still sends (a close with input unread resets the connection, and the
    // peer then loses what it had not read) for at most nWaitMs: 0 when the
    // peer's end came, 1 on a reset or when the time ran out.
    int AwaitPeerEnd(unsigned int nWaitMs);
    // Flush without the event: the bytes written, negative when the channel
    // broke.
    int WriteCache();

    CChannel *m_pChannel;
    CCacheList m_sendCache;
    CPackage m_recvBuffer;
    // The last write took less than offered, or failed: only a writable
    // socket (HandleOutput) or the timer writes again.
    bool m_bWaitWritable;
};
