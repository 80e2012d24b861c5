#include "sslnetwork/sslnetworkfactory.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstring>

#include "network/servicename.h"
#include "sslnetwork/sslclient.h"
#include "sslnetwork/sslsettings.h"

static const char SSL_KIND[] = "ssl";

// TLS 1.0 needs OpenSSL's security level 0, which filters no cipher suite;
// this list keeps the anonymous and unencrypted ones out, and with them every
// suite weaker than "high" (export, RC4, DES, 3DES, MD5).
static const char CIPHER_LIST[] = "HIGH:!aNULL:!eNULL";
// The level the front's certificate chain is verified at, whatever level the
// handshake runs at: OpenSSL's default, 112 bits (RSA keys of 2048 bits and
// more, no MD5 or SHA-1 signatures).
static const int VERIFY_SECURITY_LEVEL = 2;

CSslNetworkFactory::CSslNetworkFactory() {
    // Initialising OpenSSL now registers its exit-time clean-up before this
    // factory is complete, so that the clean-up runs after the factory has
    // freed its context. It reads no configuration: neither the system's
    // file nor one named by OPENSSL_CONF changes what the client offers.
    // (OpenSSL reads it at most once per process; an application that has
    // initialised OpenSSL with it before the library was loaded keeps it.)
    OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
}

CSslNetworkFactory::~CSslNetworkFactory() = default;

void CSslNetworkFactory::CContextDeleter::operator()(SSL_CTX *pContext) const {
    SSL_CTX_free(pContext);
}

CServer *CSslNetworkFactory::CreateServer(const CServiceName *pName) {
    if (std::strcmp(pName->GetChannel(), SSL_KIND) != 0) {
        return CNetworkFactory::CreateServer(pName);
    }
    return nullptr;
}

CClient *CSslNetworkFactory::CreateClient(const CServiceName *pName) {
    if (std::strcmp(pName->GetChannel(), SSL_KIND) != 0) {
        return CNetworkFactory::CreateClient(pName);
    }
    CMutexGuard guard(m_lock);
    if (GetContext() == nullptr) {
        return nullptr;
    }
    return new CSslClient(this);
}

bool CSslNetworkFactory::KnowsChannel(const char *pszChannel) const {
    return std::strcmp(pszChannel, SSL_KIND) == 0 || CNetworkFactory::KnowsChannel(pszChannel);
}

int CSslNetworkFactory::SetCertificateFiles(const char *pszCertificateFile,
                                            const char *pszPrivateKeyFile, const char *pszCaFile,
                                            const char *pszKeyPassword) {
    CMutexGuard guard(m_lock);
    m_pSettings.reset(
        new CSslSettings(true, pszCertificateFile, pszPrivateKeyFile, pszCaFile, pszKeyPassword));
    // A new context: nothing of earlier settings (a CA trusted, a certificate
    // or key offered) outlives them. Connections made before keep the old
    // context as long as they live.
    m_pContext = NewClientContext();
    if (m_pContext == nullptr) {
        return CA_FILE_NOT_LOADED;
    }
    return LoadSettings(m_pContext.get(), m_pSettings.get());
}

SSL *CSslNetworkFactory::NewConnection() {
    CMutexGuard guard(m_lock);
    SSL_CTX *pContext = GetContext();
    return pContext != nullptr ? SSL_new(pContext) : nullptr;
}

CSslNetworkFactory *CSslNetworkFactory::GetSslInstance() {
    // Process-wide: the one TLS factory of the chain.
    static CSslNetworkFactory s_factory;
    return &s_factory;
}

// Builds the process-wide factory, and so registers it, when the library is
// loaded.
[[maybe_unused]] static CSslNetworkFactory *const s_pLoadedFactory =
    CSslNetworkFactory::GetSslInstance();

SSL_CTX *CSslNetworkFactory::GetContext() {
    if (m_pContext == nullptr) {
        m_pContext = NewClientContext();
        if (m_pContext != nullptr) {
            // A failure leaves the context as far as it got, as a later
            // registration would; SetCertificateFiles has reported it.
            LoadSettings(m_pContext.get(), m_pSettings.get());
        }
    }
    return m_pContext.get();
}

CSslNetworkFactory::ContextPtr CSslNetworkFactory::NewClientContext() {
    ContextPtr pContext(SSL_CTX_new(TLS_client_method()));
    if (pContext == nullptr) {
        return pContext;
    }
    // Any version from TLS 1.0 up: a front that speaks only TLS 1.0 is still
    // reached, every newer one negotiates its best version.
    SSL_CTX_set_min_proto_version(pContext.get(), TLS1_VERSION);
    SSL_CTX_set_max_proto_version(pContext.get(), 0);
    SSL_CTX_set_security_level(pContext.get(), 0);
    SSL_CTX_set_cipher_list(pContext.get(), CIPHER_LIST);
    X509_VERIFY_PARAM_set_auth_level(SSL_CTX_get0_param(pContext.get()), VERIFY_SECURITY_LEVEL);
    // The channel protocol writes like over TCP: part of a buffer may go, and
    // after "would block" the same bytes come again from wherever they now
    // are in its send cache.
    SSL_CTX_set_mode(pContext.get(),
                     SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    return pContext;
}

// OpenSSL's pass-phrase callback: hands over the key password of the
// settings, cut to the buffer, and never shows it anywhere else.
static int PassPhraseCallback(char *pBuffer, int nSize, int, void *pUserData) {
    if (nSize <= 0) {
        return 0;
    }
    const CSslSettings *pSettings = static_cast<const CSslSettings *>(pUserData);
    if (pSettings == nullptr) {
        pBuffer[0] = '\0';
        return 0;
    }
    std::strncpy(pBuffer, pSettings->GetKeyPassword(), static_cast<size_t>(nSize));
    pBuffer[nSize - 1] = '\0';
    return static_cast<int>(std::strlen(pBuffer));
}

// The private key of the file, decrypted with the settings' pass phrase when
// it is encrypted, or null when the file holds no key that can be read.
static EVP_PKEY *ReadPrivateKey(const CSslSettings *pSettings) {
    BIO *pFile = BIO_new_file(pSettings->GetPrivateKeyFile(), "r");
    if (pFile == nullptr) {
        return nullptr;
    }
    EVP_PKEY *pKey = PEM_read_bio_PrivateKey(pFile, nullptr, PassPhraseCallback,
                                             const_cast<CSslSettings *>(pSettings));
    BIO_free(pFile);
    return pKey;
}

static int LoadFiles(SSL_CTX *pContext, const CSslSettings *pSettings) {
    if (pSettings->GetVerifyPeer()) {
        SSL_CTX_set_verify(pContext, SSL_VERIFY_PEER, nullptr);
    }
    if (*pSettings->GetCaFile() == '\0' ||
        SSL_CTX_load_verify_locations(pContext, pSettings->GetCaFile(), nullptr) < 1) {
        return CSslNetworkFactory::CA_FILE_NOT_LOADED;
    }
    if (*pSettings->GetCertificateFile() == '\0' ||
        SSL_CTX_use_certificate_file(pContext, pSettings->GetCertificateFile(), SSL_FILETYPE_PEM) <
            1) {
        return CSslNetworkFactory::CERTIFICATE_FILE_NOT_LOADED;
    }
    // The key is read apart from installing it: installing refuses a key of
    // another certificate just as it refuses an unreadable one, and the two
    // are reported apart.
    EVP_PKEY *pKey = ReadPrivateKey(pSettings);
    if (pKey == nullptr) {
        return CSslNetworkFactory::PRIVATE_KEY_NOT_LOADED;
    }
    const bool bMatches = X509_check_private_key(SSL_CTX_get0_certificate(pContext), pKey) == 1 &&
                          SSL_CTX_use_PrivateKey(pContext, pKey) == 1 &&
                          SSL_CTX_check_private_key(pContext) == 1;
    EVP_PKEY_free(pKey);
    return bMatches ? CSslNetworkFactory::CERTIFICATES_LOADED
                    : CSslNetworkFactory::PRIVATE_KEY_MISMATCH;
}

int CSslNetworkFactory::LoadSettings(SSL_CTX *pContext, const CSslSettings *pSettings) {
    if (pSettings == nullptr) {
        return CERTIFICATES_LOADED;
    }
    ERR_clear_error();
    const int nResult = LoadFiles(pContext, pSettings);
    // The reasons stay out of this thread's error queue, where they would
    // be taken for the failure of a later TLS call.
    ERR_clear_error();
    return nResult;
}
