// The session to a name server: a text protocol on the channel protocol, whose
// texts (the name server's front list) go, with the session, to a text
// handler. A name server that has sent no text within 5 s is given up (reason
// 0x2001). Created and owned like every session: it lives on the main reactor
// and destroys itself when it disconnects, which the text handler may do from
// inside the session's own input handling.
#pragma once

#include <memory>

#include "channelprotocol/session.h"

class CNameServerSession;
class CPackage;
class CStringProtocol;

class CNameServerTextHandler {
public:
    // One complete text from the name server. The package is valid only during
    // the call. A negative result stops the reading; it must be returned when
    // the handler has disconnected the session, which must not be touched
    // after that.
    virtual int HandleText(CPackage *pPackage, CNameServerSession *pSession) = 0;
    virtual ~CNameServerTextHandler() {}
};

class CNameServerSession : public CSession {
public:
    // One byte more than the longest text: a text that never ends is then
    // seen as too long, instead of filling the buffer for good.
    static const int RECV_BUFFER_SIZE = 1025;
    static const int TIMER_ANSWER = 1;
    static const int ANSWER_TIMEOUT_MS = 5000;

    // Takes the channel (owned); no text handler yet. The answer time starts.
    CNameServerSession(CReactor *pReactor, CChannel *pChannel);
    ~CNameServerSession() override;

    // A text that failed validation disconnects the session with that reason.
    int HandleEvent(int nEventId, int nParam, void *pParam) override;
    // No text within the answer time: disconnects with 0x2001.
    void OnTimer(int nTimerId) override;

    // Not owned; null drops every text.
    void SetTextHandler(CNameServerTextHandler *pHandler) { m_pTextHandler = pHandler; }

private:
    // The top of the stack: hands every text package to the text handler.
    class CTextPort;

    int DeliverText(CPackage *pPackage);

    // Declared first: it goes after the string protocol that points to it.
    std::unique_ptr<CTextPort> m_pTextPort;
    std::unique_ptr<CStringProtocol> m_pStringProtocol;
    CNameServerTextHandler *m_pTextHandler;
};
