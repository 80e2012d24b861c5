// A session: one live connection to a front. It owns the channel and the
// bottom of the protocol stack, is watched for the socket on the main
// reactor, and turns its stack's error events into a disconnection with a
// reason code. A session destroys itself when it disconnects (Disconnect), and
// may do so from inside its own input or output handling.
#pragma once

#include "channelprotocol/channelprotocol.h"
#include "event/eventhandler.h"

class CChannel;
class CSession;

// Disconnection reasons.
const int SESSION_REASON_ORDERLY = 0;
const int SESSION_REASON_READ_FAILED = 0x1001;
const int SESSION_REASON_WRITE_FAILED = 0x1002;
const int SESSION_REASON_READ_TIMEOUT = 0x2001;
const int SESSION_REASON_HEARTBEAT_FAILED = 0x2002;
const int SESSION_REASON_BAD_FRAMING = 0x2003;
const int SESSION_REASON_BAD_FTDC = 0xA001;
// Not a disconnection: nothing was received for the warning interval.
const int SESSION_WARNING_HEARTBEAT = 0x2101;

class CSessionCallback {
public:
    virtual void OnSessionConnected(CSession *pSession) = 0;
    virtual void OnSessionDisconnected(CSession *pSession, int nReason) = 0;
    virtual void OnSessionWarning(CSession *pSession, int nEventId, int nParam) = 0;
    virtual ~CSessionCallback() {}
};

class CSession : public CEventHandler {
public:
    // Takes the channel (owned); the session is not yet registered with the
    // reactor (its factory does that).
    CSession(CReactor *pReactor, CChannel *pChannel, int nRecvBufferSize);
    ~CSession() override;

    int HandleInput() override;
    int HandleOutput() override;
    int HandleEvent(int nEventId, int nParam, void *pParam) override;
    void GetIds(int *pReadId, int *pWriteId) override;

    // How long an orderly close may wait for the peer to take pending output,
    // unless the session is given another limit.
    static constexpr unsigned int ORDERLY_CLOSE_LIMIT_MS = 3000;

    // Closes the connection, tells the callback and destroys the session.
    // Reason 0 first writes all pending output and waits until the peer has
    // acknowledged it, on the calling thread for at most the orderly close
    // limit, and at most its stall limit while the peer takes nothing;
    // output the peer has not taken by then may be lost, and the close is
    // reported with reason 0x1002. When writing fails the session has
    // already gone with reason 0x1002 and the result is negative.
    virtual int Disconnect(int nReason);
    // The stall limit is the whole limit unless given.
    void SetOrderlyCloseLimit(unsigned int nMilliseconds, unsigned int nStallMilliseconds = 0) {
        m_nCloseLimitMs = nMilliseconds;
        m_nCloseStallLimitMs = nStallMilliseconds != 0 ? nStallMilliseconds : nMilliseconds;
    }

    unsigned int GetSessionID() const { return m_nSessionId; }
    CChannel *GetChannel() const { return m_pChannel; }
    CChannelProtocol *GetChannelProtocol() const { return m_pChannelProtocol; }
    void SetCallback(CSessionCallback *pCallback) { m_pCallback = pCallback; }
    CSessionCallback *GetCallback() const { return m_pCallback; }

protected:
    virtual void OnDisconnected(int nReason);

private:
    unsigned int m_nSessionId;
    CChannel *m_pChannel;
    CChannelProtocol *m_pChannelProtocol;
    CSessionCallback *m_pCallback;
    unsigned int m_nCloseLimitMs;
    unsigned int m_nCloseStallLimitMs;
};
