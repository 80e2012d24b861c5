// The TLS server side: one server context made from a certificate, its
// private key and, when given, a CA file that every client's certificate must
// chain to (a client without one is then refused). It starts the server's
// handshake on each accepted socket. Used by the exchange simulator's
// listener on its reactor thread; connections keep what they need of the
// context, so it may go before them.
#pragma once

#include <openssl/types.h>

#include <memory>
#include <string>

class CReactor;
class CSslHandshakeCallback;
class CSslServerHandshake;

class CSslServerContext {
public:
    CSslServerContext();
    ~CSslServerContext();
    CSslServerContext(const CSslServerContext &) = delete;
    CSslServerContext &operator=(const CSslServerContext &) = delete;

    // Loads the PEM files (the key not encrypted; an empty CA file name
    // verifies no client); false with a message naming the file at fault,
    // the context then unchanged.
    bool Load(const std::string &sCertificateFile, const std::string &sKeyFile,
              const std::string &sCaFile, std::string *pError);

    // The handshake over an accepted socket, owned by the caller and not yet
    // registered on the reactor; null with the socket closed when nothing is
    // loaded or OpenSSL cannot make the connection object.
    CSslServerHandshake *StartHandshake(CReactor *pReactor, int nSocket,
                                        CSslHandshakeCallback *pCallback);

private:
    struct CContextDeleter {
        void operator()(SSL_CTX *pContext) const;
    };

    std::unique_ptr<SSL_CTX, CContextDeleter> m_pContext;
};
