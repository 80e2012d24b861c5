#include "sslnetwork/sslservercontext.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "platform/ossocket.h"
#include "sslnetwork/sslserverhandshake.h"
#include "sslnetwork/sslsocketbio.h"

CSslServerContext::CSslServerContext() {
    OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
}

CSslServerContext::~CSslServerContext() = default;

void CSslServerContext::CContextDeleter::operator()(SSL_CTX *pContext) const {
    SSL_CTX_free(pContext);
}

namespace {

// OpenSSL's text of the failure, the first error it queued (a system error
// names the system's reason), for a message.
std::string FailureText() {
    const unsigned long nError = ERR_peek_error();
    if (nError == 0) {
        return "no reason given";
    }
    char szText[256];
    ERR_error_string_n(nError, szText, sizeof(szText));
    return szText;
}

// Refuses every pass phrase request: an encrypted key is not read, and
// OpenSSL never asks on the terminal.
int NoPassPhrase(char *, int, int, void *) {
    return 0;
}

EVP_PKEY *ReadPrivateKey(const std::string &sKeyFile) {
    BIO *pFile = BIO_new_file(sKeyFile.c_str(), "r");
    if (pFile == nullptr) {
        return nullptr;
    }
    EVP_PKEY *pKey = PEM_read_bio_PrivateKey(pFile, nullptr, NoPassPhrase, nullptr);
    BIO_free(pFile);
    return pKey;
}

bool LoadCertificateAndKey(SSL_CTX *pContext, const std::string &sCertificateFile,
                           const std::string &sKeyFile, std::string *pError) {
    if (SSL_CTX_use_certificate_chain_file(pContext, sCertificateFile.c_str()) != 1) {
        *pError = "cannot load the certificate file '" + sCertificateFile + "': " + FailureText();
        return false;
    }
    EVP_PKEY *pKey = ReadPrivateKey(sKeyFile);
    if (pKey == nullptr) {
        *pError = "cannot load the private key file '" + sKeyFile +
                  "' (PEM, not encrypted): " + FailureText();
        return false;
    }
    const bool bMatches = X509_check_private_key(SSL_CTX_get0_certificate(pContext), pKey) == 1 &&
                          SSL_CTX_use_PrivateKey(pContext, pKey) == 1;
    EVP_PKEY_free(pKey);
    if (!bMatches) {
        *pError = "the private key in '" + sKeyFile + "' does not belong to the certificate in '" +
                  sCertificateFile + "'";
    }
    return bMatches;
}

// Clients must then show a certificate that chains to the CA file; the CA's
// names are announced to them in the handshake.
bool LoadClientCa(SSL_CTX *pContext, const std::string &sCaFile, std::string *pError) {
    STACK_OF(X509_NAME) *pNames = SSL_load_client_CA_file(sCaFile.c_str());
    if (pNames == nullptr ||
        SSL_CTX_load_verify_locations(pContext, sCaFile.c_str(), nullptr) != 1) {
        *pError = "cannot load the CA file '" + sCaFile + "': " + FailureText();
        sk_X509_NAME_pop_free(pNames, X509_NAME_free);
        return false;
    }
    SSL_CTX_set_client_CA_list(pContext, pNames);  // the context owns the names now
    SSL_CTX_set_verify(pContext, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    return true;
}

}  // namespace

bool CSslServerContext::Load(const std::string &sCertificateFile, const std::string &sKeyFile,
                             const std::string &sCaFile, std::string *pError) {
    std::unique_ptr<SSL_CTX, CContextDeleter> pContext(SSL_CTX_new(TLS_server_method()));
    if (pContext == nullptr) {
        *pError = "OpenSSL cannot make a TLS server context";
        return false;
    }
    SSL_CTX_set_min_proto_version(pContext.get(), TLS1_2_VERSION);
    // A renegotiation asked for by a TLS 1.2 client would make a read wait
    // for the socket to take a write, while the session watches it for reading.
    SSL_CTX_set_options(pContext.get(), SSL_OP_NO_RENEGOTIATION);
    // The channel protocol writes like over TCP: part of a buffer may go, and
    // after "would block" the same bytes come again from wherever they now
    // are in its send cache.
    SSL_CTX_set_mode(pContext.get(),
                     SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    ERR_clear_error();
    const bool bLoaded =
        LoadCertificateAndKey(pContext.get(), sCertificateFile, sKeyFile, pError) &&
        (sCaFile.empty() || LoadClientCa(pContext.get(), sCaFile, pError));
    // The reasons are in the message; left queued, they would be taken for
    // the failure of a later TLS call on this thread.
    ERR_clear_error();
    if (bLoaded) {
        m_pContext = std::move(pContext);
    }
    return bLoaded;
}

CSslServerHandshake *CSslServerContext::StartHandshake(CReactor *pReactor, int nSocket,
                                                       CSslHandshakeCallback *pCallback) {
    // Accepted sockets block until told otherwise, and the handshake must not.
    SSL *pSsl =
        m_pContext != nullptr && OsSetNonBlocking(nSocket) ? SSL_new(m_pContext.get()) : nullptr;
    BIO *pBio = pSsl != nullptr ? NewSslSocketBio(nSocket) : nullptr;
    if (pBio == nullptr) {
        SSL_free(pSsl);
        OsCloseSocket(nSocket);
        return nullptr;
    }
    SSL_set_bio(pSsl, pBio, pBio);  // the SSL object owns the BIO now
    SSL_set_accept_state(pSsl);
    return new CSslServerHandshake(pReactor, nSocket, pSsl, pCallback);
}
