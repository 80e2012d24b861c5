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

// Drives the handshake to its end: true when it completed within
// HANDSHAKE_LIMIT_MS in all, however the peer paces its bytes.
static bool Handshake(SSL *pSsl, int nSocket) {
    const unsigned int nStart = OsMonotonicMillisecondClock();
    for (;;) {
        ERR_clear_error();
        const int nResult = SSL_connect(pSsl);
        if (nResult > 0) {
            return true;
        }
        OsPollEntry entry = {nSocket, 0, 0};
        switch (SSL_get_error(pSsl, nResult)) {
            case SSL_ERROR_WANT_READ:
                entry.nWanted = OS_POLL_READ;
                break;
            case SSL_ERROR_WANT_WRITE:
                entry.nWanted = OS_POLL_WRITE;
                break;
            default:
                ERR_clear_error();
                return false;
        }
        const unsigned int nElapsed = OsMonotonicMillisecondClock() - nStart;
        if (nElapsed >= static_cast<unsigned int>(CSslClient::HANDSHAKE_LIMIT_MS)) {
            return false;
        }
        // A failed wait (a signal) simply tries again.
        if (OsPoll(&entry, 1, CSslClient::HANDSHAKE_LIMIT_MS - static_cast<int>(nElapsed)) == 0) {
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
    if (pBio != nullptr) {
        SSL_set_bio(pSsl, pBio, pBio);  // the SSL object owns the BIO now
        if (Handshake(pSsl, nSocket)) {
            // Without registered certificates the server is not verified and
            // its certificate names nobody.
            if (SSL_get_verify_mode(pSsl) == SSL_VERIFY_NONE) {
                return new CSslChannel(nSocket, pSsl, nullptr);
            }
            std::string commonName;
            if (ReadCommonName(pSsl, &commonName)) {
                return new CSslChannel(nSocket, pSsl, commonName.c_str());
            }
        }
    }
    SSL_free(pSsl);
    OsCloseSocket(nSocket);
    return nullptr;
}
