#include "sslnetwork/sslclient.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <string>

#include "platform/osclock.h"
#include "platform/ossocket.h"
#include "sslnetwork/sslchannel.h"
#include "sslnetwork/sslnetworkfactory.h"
#include "sslnetwork/sslpeer.h"
#include "sslnetwork/sslsocketbio.h"

CSslClient::CSslClient(CSslNetworkFactory *pFactory) : m_pFactory(pFactory) {}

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
                *pFailure = DescribeHandshakeFailure(pSsl, nSslError, "front");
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
            if (ReadPeerCommonName(pSsl, &commonName)) {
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
