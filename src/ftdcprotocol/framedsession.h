// A session with the framing layer on its channel protocol: packages are
// delimited, heartbeats kept, and silence or bad framing ends the session.
#pragma once

#include <memory>

#include "channelprotocol/session.h"
#include "ftdcprotocol/framingprotocol.h"

class CFramedSession : public CSession {
public:
    static const int RECV_BUFFER_SIZE = 4358;

    CFramedSession(CReactor *pReactor, CChannel *pChannel);

    // The framing layer's read time-out, heartbeat and bad-framing events end
    // the session with that reason.
    int HandleEvent(int nEventId, int nParam, void *pParam) override;
    CFramingProtocol *GetFramingProtocol() const { return m_pFramingProtocol.get(); }

private:
    std::unique_ptr<CFramingProtocol> m_pFramingProtocol;
};
