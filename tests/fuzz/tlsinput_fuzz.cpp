// What a TLS peer sends into the library's TLS channel: a connection of the
// library's client context, over an in-memory pipe to a server of this target
// (a throwaway self-signed P-256 certificate, made once), is handshaken, then
// wrapped in the channel the session reads; the input scripts what the peer
// does. Whatever it does, the channel returns -1, 0 or at most what was
// asked; what it reads is always the start of what the server sent, in order;
// held input is there to be read; after -1 it only ever returns -1; and when
// nothing foreign was injected, every byte the server sent arrives, followed
// by -1 when the server closed.
//
// Input: a byte choosing the newest version the server speaks (modulo 3:
// TLS 1.3, 1.2, 1.0), then operations, each a code byte (modulo 5) and its
// operands:
//   0 n b...   the server sends n + 1 bytes of application data
//   1 n b...   n + 1 raw bytes go to the client as if from the peer (records
//              of any shape, garbage, a truncated record)
//   2 s        the client reads up to 1 + 16 s bytes
//   3          the server sends its close notification
//   4 n        the client writes n + 1 bytes, which the server takes
// An operation cut short by the end of the input is dropped.
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstring>
#include <string>

#include "fuzztarget.h"
#include "platform/ossocket.h"
#include "sslnetwork/sslchannel.h"
#include "sslnetwork/sslnetworkfactory.h"

namespace {

const int MAX_RECORD_OVERHEAD = 512;  // what a record adds to its data, and more
const int MAX_HANDSHAKE_ROUNDS = 32;

// The server's context with its certificate, made once per process; null
// when OpenSSL cannot make it.
SSL_CTX *ServerContext() {
    static SSL_CTX *s_pContext = [] {
        EVP_PKEY *pKey = EVP_EC_gen("P-256");
        X509 *pCertificate = X509_new();
        SSL_CTX *pContext = SSL_CTX_new(TLS_server_method());
        bool bMade = pKey != nullptr && pCertificate != nullptr && pContext != nullptr;
        if (bMade) {
            ASN1_INTEGER_set(X509_get_serialNumber(pCertificate), 1);
            X509_gmtime_adj(X509_getm_notBefore(pCertificate), -3600);
            X509_gmtime_adj(X509_getm_notAfter(pCertificate), 24 * 3600);
            X509_set_pubkey(pCertificate, pKey);
            X509_NAME *pName = X509_get_subject_name(pCertificate);
            X509_NAME_add_entry_by_txt(pName, "CN", MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char *>("front.fuzz"), -1,
                                       -1, 0);
            X509_set_issuer_name(pCertificate, pName);
            bMade = X509_sign(pCertificate, pKey, EVP_sha256()) > 0 &&
                    SSL_CTX_use_certificate(pContext, pCertificate) == 1 &&
                    SSL_CTX_use_PrivateKey(pContext, pKey) == 1;
        }
        X509_free(pCertificate);
        EVP_PKEY_free(pKey);
        if (!bMade) {
            SSL_CTX_free(pContext);
            return static_cast<SSL_CTX *>(nullptr);
        }
        return pContext;
    }();
    return s_pContext;
}

// Reads the input's bytes in order; false once an operand is missing.
class CInput {
public:
    CInput(const uint8_t *pData, size_t nSize) : m_pData(pData), m_nSize(nSize) {}
    bool Byte(int *pValue) {
        if (m_nRead >= m_nSize) {
            return false;
        }
        *pValue = m_pData[m_nRead++];
        return true;
    }
    // The next nCount bytes, or null when fewer are left.
    const char *Bytes(int nCount) {
        if (m_nSize - m_nRead < static_cast<size_t>(nCount)) {
            return nullptr;
        }
        const char *pBytes = reinterpret_cast<const char *>(m_pData + m_nRead);
        m_nRead += static_cast<size_t>(nCount);
        return pBytes;
    }

private:
    const uint8_t *m_pData;
    size_t m_nSize;
    size_t m_nRead = 0;
};

// One connection: the library's channel on the client end, this target's
// SSL object on the server end, and what the server sent.
class CTlsPeer {
public:
    CTlsPeer() = default;
    ~CTlsPeer() {
        if (m_pChannel != nullptr) {
            m_pChannel->Disconnect();  // closes the placeholder socket
            delete m_pChannel;         // frees the client's SSL object and its pipe end
        }
        SSL_free(m_pClient);
        SSL_free(m_pServer);
    }
    CTlsPeer(const CTlsPeer &) = delete;
    CTlsPeer &operator=(const CTlsPeer &) = delete;

    // The handshake over the pipe, at most at the version; false when it
    // could not be set up.
    bool Connect(int nMaxVersion) {
        m_pClient = CSslNetworkFactory::GetSslInstance()->NewConnection();
        m_pServer = ServerContext() != nullptr ? SSL_new(ServerContext()) : nullptr;
        BIO *pClientEnd = nullptr;
        if (m_pClient == nullptr || m_pServer == nullptr ||
            BIO_new_bio_pair(&pClientEnd, 0, &m_pServerEnd, 0) != 1) {
            return false;
        }
        SSL_set_bio(m_pClient, pClientEnd, pClientEnd);
        SSL_set_bio(m_pServer, m_pServerEnd, m_pServerEnd);
        SSL_set_connect_state(m_pClient);
        SSL_set_accept_state(m_pServer);
        SSL_set_security_level(m_pServer, 0);  // TLS 1.0 as the client allows it
        SSL_set_min_proto_version(m_pServer, TLS1_VERSION);
        SSL_set_max_proto_version(m_pServer, nMaxVersion);
        bool bDone = false;
        for (int i = 0; i < MAX_HANDSHAKE_ROUNDS && !bDone; i++) {
            const int nClient = SSL_do_handshake(m_pClient);
            bDone = SSL_do_handshake(m_pServer) == 1 && nClient == 1;
        }
        if (!bDone) {
            return false;
        }
        // The channel takes a socket for its id and closes it at the end;
        // its bytes move through the pipe.
        const OsSocket placeholder = OsCreateTcpSocket();
        if (placeholder == OS_INVALID_SOCKET) {
            return false;
        }
        m_pChannel = new CSslChannel(placeholder, m_pClient, nullptr);
        m_pClient = nullptr;  // the channel's now
        return true;
    }

    void ServerSends(const char *pData, int nLength) {
        // Only what fits the pipe whole: a write that OpenSSL had to retry
        // would leave the record half sent.
        if (m_bServerClosed ||
            BIO_ctrl_get_write_guarantee(m_pServerEnd) <
                static_cast<size_t>(nLength + MAX_RECORD_OVERHEAD) ||
            SSL_write(m_pServer, pData, nLength) != nLength) {
            return;
        }
        m_sent.append(pData, static_cast<size_t>(nLength));
    }
    void Inject(const char *pData, int nLength) {
        if (BIO_write(m_pServerEnd, pData, nLength) > 0) {
            m_bInjected = true;
        }
    }
    void ServerCloses() {
        if (!m_bServerClosed && SSL_shutdown(m_pServer) >= 0) {
            m_bServerClosed = true;
        }
    }
    void ClientWrites(int nLength) {
        const std::string data(static_cast<size_t>(nLength), 'w');
        const int nWritten = m_pChannel->Write(nLength, data.data());
        FUZZ_CHECK(nWritten >= -1 && nWritten <= nLength);
        FUZZ_CHECK(!m_bClientFailed || nWritten == -1);
        char buffer[4096];
        while (SSL_read(m_pServer, buffer, sizeof(buffer)) > 0) {
        }
    }

    // One read of the channel and its checks; its result.
    int ClientReads(int nSize) {
        const bool bHeld = m_pChannel->HasHeldInput();
        std::string buffer(static_cast<size_t>(nSize), '\0');
        const int nRead = m_pChannel->Read(nSize, &buffer[0]);
        FUZZ_CHECK(nRead >= -1 && nRead <= nSize);
        FUZZ_CHECK(!m_bClientFailed || nRead == -1);
        FUZZ_CHECK(!bHeld || nRead > 0);
        if (nRead > 0) {
            FUZZ_CHECK(m_nReceived + static_cast<size_t>(nRead) <= m_sent.size());
            FUZZ_CHECK(std::memcmp(buffer.data(), m_sent.data() + m_nReceived,
                                   static_cast<size_t>(nRead)) == 0);
            m_nReceived += static_cast<size_t>(nRead);
        }
        m_bClientFailed = m_bClientFailed || nRead == -1;
        return nRead;
    }

    // Reads what is left; without foreign bytes all that was sent has come,
    // and the close after it.
    void Finish() {
        int nRead = 1;
        for (int i = 0; i < 10000 && nRead > 0; i++) {
            nRead = ClientReads(4096);
        }
        if (!m_bInjected) {
            FUZZ_CHECK(m_nReceived == m_sent.size());
            FUZZ_CHECK(!m_bServerClosed || nRead == -1);
        }
    }

private:
    SSL *m_pClient = nullptr;  // until the channel takes it
    SSL *m_pServer = nullptr;
    BIO *m_pServerEnd = nullptr;  // the server's end of the pipe, owned by m_pServer
    CSslChannel *m_pChannel = nullptr;
    std::string m_sent;
    size_t m_nReceived = 0;
    bool m_bInjected = false;
    bool m_bServerClosed = false;
    bool m_bClientFailed = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t nSize) {
    static const int VERSIONS[] = {TLS1_3_VERSION, TLS1_2_VERSION, TLS1_VERSION};
    CInput input(pData, nSize);
    int nCode = 0;
    int n = 0;
    if (!input.Byte(&n)) {
        return 0;
    }
    CTlsPeer peer;
    FUZZ_CHECK(peer.Connect(VERSIONS[n % 3]));
    while (input.Byte(&nCode)) {
        const char *pBytes = nullptr;
        switch (nCode % 5) {
            case 0:
            case 1:
                if (!input.Byte(&n) || (pBytes = input.Bytes(n + 1)) == nullptr) {
                    break;
                }
                if (nCode % 5 == 0) {
                    peer.ServerSends(pBytes, n + 1);
                } else {
                    peer.Inject(pBytes, n + 1);
                }
                break;
            case 2:
                if (input.Byte(&n)) {
                    peer.ClientReads(1 + 16 * n);
                }
                break;
            case 3:
                peer.ServerCloses();
                break;
            default:
                if (input.Byte(&n)) {
                    peer.ClientWrites(n + 1);
                }
                break;
        }
    }
    peer.Finish();
    return 0;
}
