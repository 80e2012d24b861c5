// A channel over a TLS connection on a TCP socket, made by CSslClient after a
// completed handshake and owned, like any channel, by the session using it.
// Results as for every channel: a count, 0 when TLS must wait for the socket
// (to read or to write), -1 when the connection failed or the peer closed it;
// after a failure the connection is never used again. Disconnect closes the
// socket without a TLS close notification; the destructor frees the SSL object.
#pragma once

#include <openssl/types.h>

#include <memory>
#include <string>

#include "tcpnetwork/tcpchannel.h"

class CSslChannel : public CTcpChannel {
public:
    // Takes over the socket and the SSL connection on it. The common name is
    // copied; null when the server's certificate was not verified.
    CSslChannel(int nSocket, SSL *pSsl, const char *pszCommonName);
    ~CSslChannel() override;

    const char *GetRemoteCommonName() const override;
    // Decrypted bytes of a record that a read did not take.
    bool HasHeldInput() const override;

protected:
    int ReadImp(int nSize, char *pBuffer) override;
    int WriteImp(int nSize, const char *pBuffer) override;

private:
    struct CSslDeleter {
        void operator()(SSL *pSsl) const;
    };

    // The channel's result for an SSL_read or SSL_write result.
    int TranslateResult(int nResult);

    std::unique_ptr<SSL, CSslDeleter> m_pSsl;
    bool m_bHasCommonName;
    std::string m_commonName;
    bool m_bFailed;
};
