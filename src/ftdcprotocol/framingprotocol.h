// The framing layer: delimits packages in the byte stream, sends a heartbeat
// after the write interval of own silence, warns (0x2101) after the warning
// interval and gives up (0x2001) after the read time-out of the peer's
// silence. Times are whole seconds of the reactor's monotonic clock, checked
// every second, so a step of the system time neither ends nor prolongs a wait.
#pragma once

#include "channelprotocol/protocol.h"
#include "ftdcprotocol/framingpackage.h"

class CFramingProtocol : public CProtocol {
public:
    static const int HEADER_RESERVE = FRAMING_HEADER_LENGTH + 2 + FRAMING_MAX_EXTENSION;
    static const int TIMER_HEARTBEAT = 1;
    static const unsigned int FLAG_ADAPT_READ_TIMEOUT = 1;

    explicit CFramingProtocol(CReactor *pReactor);

    int OnRecvPackage(CPackage *pPackage) override;
    int OnRecvErrorPackage(CPackage *pData) override;
    int Send(CPackage *pPackage, CProtocol *pUpper) override;
    void OnTimer(int nTimerId) override;

    // Read time-out t (at least 4), warning interval t / 2, and asks the peer
    // to send at least every (read time-out - 1) / 3 seconds.
    void SetReadTimeout(unsigned int nSeconds);
    void SetFlags(unsigned int nFlags) { m_nFlags = nFlags; }

    unsigned int GetReadTimeout() const { return m_nReadTimeout; }
    unsigned int GetWarningInterval() const { return m_nWarningInterval; }
    unsigned int GetWriteInterval() const { return m_nWriteInterval; }

private:
    unsigned int Now() const;
    // A framing control package with the given extension and no content.
    int SendControl(unsigned char chTag, unsigned char chDataLength, const void *pData);

    unsigned int m_nLastWrite;
    unsigned int m_nLastRead;
    unsigned int m_nLastWarning;
    unsigned int m_nWriteInterval;
    unsigned int m_nReadTimeout;
    unsigned int m_nWarningInterval;
    unsigned int m_nFlags;
};
