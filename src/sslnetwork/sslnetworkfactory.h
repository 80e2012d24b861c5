// The network factory for the channel kind "ssl" (exact, case-sensitive):
// creates CSslClient objects over one TLS client context, made on first use
// or anew by every certificate registration and freed with the factory, and
// keeps the certificate settings that the engine registers. One process-wide
// instance registers itself in the chain when the library is loaded
// (GetSslInstance) and initialises OpenSSL without its configuration file.
// The context and the settings are guarded by a lock, so certificates may be
// registered from any thread.
#pragma once

#include <openssl/types.h>

#include <memory>

#include "event/mutex.h"
#include "network/networkfactory.h"

class CSslSettings;

class CSslNetworkFactory : public CNetworkFactory {
public:
    // Results of SetCertificateFiles, in the order the files are loaded.
    enum {
        CERTIFICATES_LOADED = 0,
        CA_FILE_NOT_LOADED = -1,
        CERTIFICATE_FILE_NOT_LOADED = -2,
        PRIVATE_KEY_NOT_LOADED = -3,
        PRIVATE_KEY_MISMATCH = -4,
    };

    // Registers this factory at the head of the chain.
    CSslNetworkFactory();
    ~CSslNetworkFactory() override;

    // The library never listens over TLS: null for "ssl" names.
    CServer *CreateServer(const CServiceName *pName) override;
    // For "ssl" names a client over this factory's context (created here if
    // there is none yet), or null when OpenSSL cannot make the context.
    CClient *CreateClient(const CServiceName *pName) override;
    bool KnowsChannel(const char *pszChannel) const override;

    // Registers the client's certificate, private key (PEM, encrypted with
    // the pass phrase or not) and the CA file the server must chain to;
    // every later handshake verifies the server. The settings replace earlier
    // ones, trusted CAs, certificate and key together, even when loading
    // fails: the files after the first that failed are not loaded, and
    // nothing of earlier settings stands in for them. The result names that
    // file: the CA file (-1), the certificate (-2), the key, which could not
    // be read (-3) or does not belong to the certificate (-4).
    int SetCertificateFiles(const char *pszCertificateFile, const char *pszPrivateKeyFile,
                            const char *pszCaFile, const char *pszKeyPassword);

    // A new SSL connection object on the context, owned by the caller, or
    // null; made under the lock so that no registration runs meanwhile.
    // Used by CSslClient.
    SSL *NewConnection();

    // The process-wide factory of the chain.
    static CSslNetworkFactory *GetSslInstance();

private:
    struct CContextDeleter {
        void operator()(SSL_CTX *pContext) const;
    };
    typedef std::unique_ptr<SSL_CTX, CContextDeleter> ContextPtr;

    static ContextPtr NewClientContext();
    // Loads the settings (none: nothing to do) into the context; what was set
    // before a failure stays set.
    static int LoadSettings(SSL_CTX *pContext, const CSslSettings *pSettings);
    SSL_CTX *GetContext();  // with the lock held

    CMutex m_lock;
    ContextPtr m_pContext;
    std::unique_ptr<CSslSettings> m_pSettings;
};
