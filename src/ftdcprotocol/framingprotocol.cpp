/*
 * Frames outgoing packages, handles interval packages from the peer and watches the connection for
 * silence. Receiving and sending record the time in seconds, and a timer set to one second
 * compares these marks with the read time-out, the heartbeat interval and the warning interval.
 * Problems go to the error handler through NotifyError.
 */
#include "ftdcprotocol/framingprotocol.h"

#include "channelprotocol/session.h"
#include "event/reactor.h"
#include "utility/bigendian.h"

CFramingProtocol::CFramingProtocol(CReactor *pReactor)
    : CProtocol(pReactor, HEADER_RESERVE, new CFramingPackage, new CFramingPackage),
      m_nLastWrite(pReactor->GetMonotonicSeconds()),
      m_nLastRead(m_nLastWrite),
      m_nLastWarning(m_nLastWrite),
      m_nWriteInterval(60),
      m_nReadTimeout(120),
      m_nWarningInterval(80),
      m_nFlags(0) {
    SetTimer(TIMER_HEARTBEAT, 1000);
}

unsigned int CFramingProtocol::Now() const {
    return GetReactor()->GetMonotonicSeconds();
}

int CFramingProtocol::OnRecvPackage(CPackage *pPackage) {
    // Any package counts as a sign of life, heartbeats included.
    m_nLastRead = m_nLastWarning = Now();
    CFramingPackage *pFraming = static_cast<CFramingPackage *>(pPackage);
    if (pFraming->GetType() == 0 && pFraming->GetTag() == FRAMING_TAG_INTERVAL) {
        if (pFraming->GetDataLength() == 4) {
            m_nWriteInterval = LoadBigEndian32(pFraming->GetExtensionData());
            if (m_nFlags & FLAG_ADAPT_READ_TIMEOUT) {
                // Allows three intervals plus 4 seconds: an interval of 20 gives a time-out of 64.
                SetReadTimeout(m_nWriteInterval * 3 + 4);
            }
        }
        return 0;
    }
    return CProtocol::OnRecvPackage(pPackage);
}

int CFramingProtocol::OnRecvErrorPackage(CPackage * /*pData*/) {
    NotifyError(SESSION_REASON_BAD_FRAMING, 0, this);
    return 0;
}

int CFramingProtocol::Send(CPackage *pPackage, CProtocol *pUpper) {
    // MakePackage writes this type into the header, so it must be set before the base class sends.
    static_cast<CFramingPackage *>(GetSendPackage())
        ->SetType(static_cast<unsigned char>(pUpper->GetActiveID()));
    m_nLastWrite = Now();
    return CProtocol::Send(pPackage, pUpper);
}

// Sends a package without content. Its type stays 0 from the constructor, which marks it as the
// framing layer's own.
int CFramingProtocol::SendControl(unsigned char chTag, unsigned char chDataLength,
                                  const void *pData) {
    CFramingPackage package;
    package.Allocate(0, GetHeaderReserve());
    package.SetExtension(chTag, chDataLength, pData);
    m_nLastWrite = Now();
    return Push(&package, nullptr);
}

void CFramingProtocol::OnTimer(int nTimerId) {
    if (nTimerId != TIMER_HEARTBEAT) {
        return;
    }
    const unsigned int nNow = Now();
    if (nNow - m_nLastRead > m_nReadTimeout) {
        NotifyError(SESSION_REASON_READ_TIMEOUT, 0, this);
        return;  // the session is gone
    }
    // Every send moves m_nLastWrite, so a heartbeat goes out only after a whole idle interval.
    if (nNow - m_nLastWrite >= m_nWriteInterval &&
        SendControl(FRAMING_TAG_HEARTBEAT, 0, nullptr) < 0) {
        NotifyError(SESSION_REASON_HEARTBEAT_FAILED, 0, this);
        return;
    }
    if (nNow - m_nLastWarning > m_nWarningInterval) {
        NotifyError(SESSION_WARNING_HEARTBEAT, static_cast<int>(nNow - m_nLastWarning), this);
        // Restarts the warning interval, so continued silence does not warn again on each tick.
        m_nLastWarning = nNow;
    }
}

void CFramingProtocol::SetReadTimeout(unsigned int nSeconds) {
    if (nSeconds == m_nReadTimeout) {
        return;
    }
    m_nReadTimeout = nSeconds < 4 ? 4 : nSeconds;
    m_nWarningInterval = nSeconds / 2;
    unsigned char interval[4];
    // Asks the peer for an interval that fits three times into the time-out: 120 gives 39. The
    // minimum of 4 above keeps the result at 1 or more.
    StoreBigEndian(interval, static_cast<uint32_t>((m_nReadTimeout - 1) / 3));
    SendControl(FRAMING_TAG_INTERVAL, sizeof(interval), interval);
}
