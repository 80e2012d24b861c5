#include "sslnetwork/sslclient.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <string>

#include "platform/osclock.h"
#include "platform/ossocket.h"
#include "sslnetwork/sslchannel.h"
#include "sslnetwork/sslnetworkfactory.h"
#include "sslnetwork/sslsocketbio.h"

static const int COMMON_NAME_SIZE = 200;

CSslClient::CSslClient(CSslNetworkFactory *pFactory) : m_pFactory(pFactory) {}

// Why the handshake failed: the certificate check's verdict when it refused
// the front, else OpenSSL's first queued error, else the SSL error code.
static std::string HandshakeFailure(SSL *pSsl, int nSslError) {
    const long nVerify = SSL_get_verify_result(pSsl);
    if (nVerify != X509_V_OK) {
        return std::string("TLS handshake failed: the front's certificate was refused: ") +
               X509_verify_cert_error_string(nVerify);
    }
    const unsigned long nError = ERR_peek_error();
    if (nError != 0) {
        char szText[256];
        ERR_error_string_n(nError, szText, sizeof(szText));
        return std::string("TLS handshake failed: ") + szText;
    }
    return nSslError == SSL_ERROR_SYSCALL || nSslError == SSL_ERROR_ZERO_RETURN
               ? "TLS handshake failed: the front closed the connection"
               : "TLS handshake failed: SSL error " + std::to_string(nSslError);
}

// Drives the handshake to its end: true when it completed within
// HANDSHAKE_LIMIT_MS in all, however the peer paces its bytes; else false
// with the reason in failure.
static bool Handshake(SSL *pSsl, int nSocket, std::string *pFailure) {
    const unsigned int nStart = OsMonotonicMillisecondClock();
    for (;;) {
        ERR_clear_error();
        const int nResult = SSL_connect(pSsl);
        if (nResult > 0) {
            return true;
        }
        OsPollEntry entry = {nSocket, 0, 0};
        const int nSslError = SSL_get_error(pSsl, nResult);
        switch (nSslError) {
            case SSL_ERROR_WANT_READ:
                entry.nWanted = OS_POLL_READ;
                break;
            case SSL_ERROR_WANT_WRITE:
                entry.nWanted = OS_POLL_WRITE;
                break;
            default:
                *pFailure = HandshakeFailure(pSsl, nSslError);
                ERR_clear_error();
                return false;
        }
        const unsigned int nElapsed = OsMonotonicMillisecondClock() - nStart;
        // A failed wait (a signal) simply tries again.
        if (nElapsed >= static_cast<unsigned int>(CSslClient::HANDSHAKE_LIMIT_MS) ||
            OsPoll(&entry, 1, CSslClient::HANDSHAKE_LIMIT_MS - static_cast<int>(nElapsed)) == 0) {
            *pFailure = "TLS handshake not finished within 5 s";
            return false;
        }
    }
}

// The common name of the verified server's subject into name; false when the
// server sent no certificate or its subject has no common name.
static bool ReadCommonName(SSL *pSsl, std::string *pName) {
    X509 *pCertificate = SSL_get1_peer_certificate(pSsl);
    if (pCertificate == nullptr) {
        return false;
    }
    char buffer[COMMON_NAME_SIZE];
    const int nLength = X509_NAME_get_text_by_NID(X509_get_subject_name(pCertificate),
                                                  NID_commonName, buffer, sizeof(buffer));
    X509_free(pCertificate);
    if (nLength < 0) {
        return false;
    }
    pName->assign(buffer);
    return true;
}

CChannel *CSslClient::CreateChannel(int nSocket) {
    SSL *pSsl = m_pFactory->NewConnection();
    BIO *pBio = pSsl != nullptr ? NewSslSocketBio(nSocket) : nullptr;
    std::string failure = "no TLS connection object (the CA file was not loaded)";
    if (pBio != nullptr) {
        SSL_set_bio(pSsl, pBio, pBio);  // the SSL object owns the BIO now
        if (Handshake(pSsl, nSocket, &failure)) {
            // Without registered certificates the server is not verified and
            // its certificate names nobody.
            if (SSL_get_verify_mode(pSsl) == SSL_VERIFY_NONE) {
                return new CSslChannel(nSocket, pSsl, nullptr);
            }
            std::string commonName;
            if (ReadCommonName(pSsl, &commonName)) {
                return new CSslChannel(nSocket, pSsl, commonName.c_str());
            }
            failure = "the front's certificate names no common name";
        }
    }
    SetFailure(failure);
    SSL_free(pSsl);
    OsCloseSocket(nSocket);
    return nullptr;
}
