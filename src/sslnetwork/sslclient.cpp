/*
 * Turns a connected socket into a TLS channel. CreateChannel takes a connection object from the
 * factory, ties it to the socket through a BIO and lets Handshake alternate between SSL_connect
 * and waiting for the socket. Success passes the socket and SSL object to a CSslChannel; every
 * other path records a reason, frees both and returns null.
 */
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

bool CSslClient::Handshake(SSL *pSsl, int nSocket, std::string *pFailure) const {
    const unsigned int nStart = OsMonotonicMillisecondClock();
    for (;;) {
        ERR_clear_error();
        // Each call resumes the handshake where the last one stopped, and its error tells which
        // socket event to wait for.
        const int nResult = SSL_connect(pSsl);
        if (nResult > 0) {
            return true;
        }
        int nWanted = 0;
        const int nSslError = SSL_get_error(pSsl, nResult);
        switch (nSslError) {
            case SSL_ERROR_WANT_READ:
                nWanted = OS_POLL_READ;
                break;
            case SSL_ERROR_WANT_WRITE:
                nWanted = OS_POLL_WRITE;
                break;
            default:
                *pFailure = DescribeHandshakeFailure(pSsl, nSslError, "front");
                ERR_clear_error();
                return false;
        }
        // Unsigned subtraction stays right when the clock wraps: from 4294967290 to 10 is 16 ms.
        // The wait gets only what is left of the limit, so after 1200 ms it is at most 3800.
        const unsigned int nElapsed = OsMonotonicMillisecondClock() - nStart;
        // A failed wait (a signal) simply tries again.
        if (nElapsed >= static_cast<unsigned int>(HANDSHAKE_LIMIT_MS) ||
            WaitReady(nSocket, nWanted, HANDSHAKE_LIMIT_MS - static_cast<int>(nElapsed)) == 0) {
            *pFailure = IsAbandoned() ? std::string("TLS handshake ") + ABANDONED_FAILURE
                                      : "TLS handshake not finished within 5 s";
            return false;
        }
    }
}

CChannel *CSslClient::CreateChannel(int nSocket) {
    SSL *pSsl = m_pFactory->NewConnection();
    // Without a connection object no BIO is made, and the failure text set below stands; a failed
    // handshake replaces it.
    BIO *pBio = pSsl != nullptr ? NewSslSocketBio(nSocket) : nullptr;
    std::string failure = "no TLS connection object (the CA file was not loaded)";
    if (pBio != nullptr) {
        // Passing one BIO for both directions hands over a single reference, so it must not be
        // freed separately.
        SSL_set_bio(pSsl, pBio, pBio);  // the SSL object owns the BIO now
        if (Handshake(pSsl, nSocket, &failure)) {
            // Without registered certificates the server is not verified and
            // its certificate names nobody.
            if (SSL_get_verify_mode(pSsl) == SSL_VERIFY_NONE) {
                return new CSslChannel(nSocket, pSsl, nullptr);
            }
            std::string commonName;
            // A completed handshake is not enough when verification is on: a certificate without a
            // common name is refused too.
            if (ReadPeerCommonName(pSsl, &commonName)) {
                return new CSslChannel(nSocket, pSsl, commonName.c_str());
            }
            failure = "the front's certificate names no common name";
        }
    }
    SetFailure(failure);
    // SSL_free accepts null, so this also serves the case where the factory gave no connection.
    SSL_free(pSsl);
    OsCloseSocket(nSocket);
    return nullptr;
}
