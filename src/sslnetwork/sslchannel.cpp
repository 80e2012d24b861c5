/*
 * Reads and writes through OpenSSL, with both results passing through TranslateResult, which turns
 * them into channel results. A result it takes as final sets m_bFailed, and from then on both
 * directions return -1 without calling OpenSSL again.
 */
#include "sslnetwork/sslchannel.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

CSslChannel::CSslChannel(int nSocket, SSL *pSsl, const char *pszCommonName)
    : CTcpChannel(nSocket),
      m_pSsl(pSsl),
      m_bHasCommonName(pszCommonName != nullptr),
      m_commonName(pszCommonName != nullptr ? pszCommonName : ""),
      m_bFailed(false) {}

CSslChannel::~CSslChannel() = default;

void CSslChannel::CSslDeleter::operator()(SSL *pSsl) const {
    SSL_free(pSsl);
}

const char *CSslChannel::GetRemoteCommonName() const {
    // Null means no name was given, which an empty name would not tell apart.
    return m_bHasCommonName ? m_commonName.c_str() : nullptr;
}

bool CSslChannel::HasHeldInput() const {
    // These bytes have already left the socket, so waiting for it to become readable would not
    // announce them.
    return IsConnected() && !m_bFailed && SSL_pending(m_pSsl.get()) > 0;
}

int CSslChannel::ReadImp(int nSize, char *pBuffer) {
    if (m_bFailed) {
        return -1;
    }
    if (nSize <= 0) {
        return 0;
    }
    // SSL_get_error also looks at this thread's error queue; an entry left by an earlier call
    // could make a mere wait look like a failure.
    ERR_clear_error();
    return TranslateResult(SSL_read(m_pSsl.get(), pBuffer, nSize));
}

int CSslChannel::WriteImp(int nSize, const char *pBuffer) {
    if (m_bFailed) {
        return -1;
    }
    if (nSize <= 0) {
        return 0;
    }
    ERR_clear_error();
    // After a wait result OpenSSL expects the same write to be repeated with the same data, unless
    // the connection's mode relaxes that.
    return TranslateResult(SSL_write(m_pSsl.get(), pBuffer, nSize));
}

int CSslChannel::TranslateResult(int nResult) {
    if (nResult > 0) {
        return nResult;
    }
    switch (SSL_get_error(m_pSsl.get(), nResult)) {
        case SSL_ERROR_NONE:
            return nResult;
        case SSL_ERROR_WANT_READ:
        case SSL_ERROR_WANT_WRITE:
            return 0;
        default:
            // A closed or failed TLS connection must not be read or written
            // again; its reasons are of no use to the caller.
            ERR_clear_error();
            m_bFailed = true;
            return -1;
    }
}
