/*
 * Drives SSL_accept from reactor events: a readable or writable socket runs Step, which repeats
 * the call until it completes or fails, unless the timer fires first. GetIds tells the reactor
 * which direction to watch, from what the last step asked for. These ends all pass through Finish,
 * which reports to the callback.
 */
#include "sslnetwork/sslserverhandshake.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "platform/ossocket.h"
#include "sslnetwork/sslchannel.h"
#include "sslnetwork/sslpeer.h"

static const int TIMER_LIMIT = 1;

CSslServerHandshake::CSslServerHandshake(CReactor *pReactor, int nSocket, SSL *pSsl,
                                         CSslHandshakeCallback *pCallback)
    : CEventHandler(pReactor),
      m_nSocket(nSocket),
      m_pSsl(pSsl),
      m_bWantWrite(false),
      m_pCallback(pCallback) {
    SetTimer(TIMER_LIMIT, HANDSHAKE_LIMIT_MS);
}

CSslServerHandshake::~CSslServerHandshake() {
    SSL_free(m_pSsl);
    if (m_nSocket != OS_INVALID_SOCKET) {
        OsCloseSocket(m_nSocket);
    }
}

// Watches one direction at a time, starting with reading since the client speaks first; both are 0
// once the socket is closed or handed over.
void CSslServerHandshake::GetIds(int *pReadId, int *pWriteId) {
    const bool bRunning = m_nSocket != OS_INVALID_SOCKET;
    *pReadId = bRunning && !m_bWantWrite ? m_nSocket : 0;
    *pWriteId = bRunning && m_bWantWrite ? m_nSocket : 0;
}

int CSslServerHandshake::HandleInput() {
    Step();
    return 0;
}

int CSslServerHandshake::HandleOutput() {
    Step();
    return 0;
}

void CSslServerHandshake::OnTimer(int) {
    Finish(nullptr, "TLS handshake not finished within 5 s");
}

void CSslServerHandshake::Step() {
    // SSL_get_error also looks at this thread's queue, where a leftover error would turn a plain
    // retry into a failure.
    ERR_clear_error();
    const int nResult = SSL_accept(m_pSsl);
    if (nResult > 0) {
        // Only a verified client's certificate names someone.
        std::string commonName;
        const bool bNamed = SSL_get_verify_mode(m_pSsl) != SSL_VERIFY_NONE &&
                            ReadPeerCommonName(m_pSsl, &commonName);
        CChannel *pChannel =
            new CSslChannel(m_nSocket, m_pSsl, bNamed ? commonName.c_str() : nullptr);
        // The channel owns both now. They are cleared before Finish because the callback may
        // destroy this object, whose destructor would otherwise free and close them.
        m_nSocket = OS_INVALID_SOCKET;
        m_pSsl = nullptr;
        Finish(pChannel, std::string());
        return;
    }
    const int nSslError = SSL_get_error(m_pSsl, nResult);
    if (nSslError == SSL_ERROR_WANT_READ || nSslError == SSL_ERROR_WANT_WRITE) {
        m_bWantWrite = nSslError == SSL_ERROR_WANT_WRITE;
        return;
    }
    const std::string sFailure = DescribeHandshakeFailure(m_pSsl, nSslError, "client");
    ERR_clear_error();
    Finish(nullptr, sFailure);
}

void CSslServerHandshake::Finish(CChannel *pChannel, const std::string &sFailure) {
    if (pChannel == nullptr) {
        OsCloseSocket(m_nSocket);
        m_nSocket = OS_INVALID_SOCKET;
    }
    KillTimer(TIMER_LIMIT);
    // Must stay last, as no member may be used after it. sFailure belongs to the caller's frame,
    // so it outlives this object.
    m_pCallback->OnHandshakeDone(this, pChannel, sFailure);
}
