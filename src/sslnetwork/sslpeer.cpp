/*
 * Turns what a finished or failed handshake left in the SSL object and in the thread's OpenSSL
 * error queue into text. The queue is only peeked at, so callers clear it before the handshake
 * call and again after.
 */
#include "sslnetwork/sslpeer.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

static const int COMMON_NAME_SIZE = 200;

bool ReadPeerCommonName(SSL *pSsl, std::string *pName) {
    X509 *pCertificate = SSL_get1_peer_certificate(pSsl);
    if (pCertificate == nullptr) {
        return false;
    }
    char buffer[COMMON_NAME_SIZE];
    // Gives -1 when the subject has no common name, and at most 199 characters plus the terminator
    // otherwise.
    const int nLength = X509_NAME_get_text_by_NID(X509_get_subject_name(pCertificate),
                                                  NID_commonName, buffer, sizeof(buffer));
    X509_free(pCertificate);
    if (nLength < 0) {
        return false;
    }
    pName->assign(buffer);
    return true;
}

std::string DescribeHandshakeFailure(SSL *pSsl, int nSslError, const char *pszPeer) {
    // Asked first, because a refused certificate also queues a general error that says less. With
    // no certificate from the peer this is X509_V_OK, and the queue decides.
    const long nVerify = SSL_get_verify_result(pSsl);
    if (nVerify != X509_V_OK) {
        return std::string("TLS handshake failed: the ") + pszPeer +
               "'s certificate was refused: " + X509_verify_cert_error_string(nVerify);
    }
    const unsigned long nError = ERR_peek_error();
    if (nError != 0) {
        char szText[256];
        ERR_error_string_n(nError, szText, sizeof(szText));
        return std::string("TLS handshake failed: ") + szText;
    }
    return nSslError == SSL_ERROR_SYSCALL || nSslError == SSL_ERROR_ZERO_RETURN
               ? std::string("TLS handshake failed: the ") + pszPeer + " closed the connection"
               : "TLS handshake failed: SSL error " + std::to_string(nSslError);
}
