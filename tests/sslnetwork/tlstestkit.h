// What TLS tests share: a throwaway certificate authority with front, client
// and rogue certificates made once per test process, and a blocking TLS
// server on a loopback port with a thread of its own that runs a script on
// each connection it accepts. Used by the TLS channel tests and by the trader
// API tests over a TLS front.
#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// The pass phrase of the throwaway client key.
constexpr char KEY_PHRASE[] = "client-key-phrase";

// A throwaway certificate authority and the certificates and keys signed by
// it (P-256 keys), made with OpenSSL's calls in a temporary directory once
// per test process and removed at exit:
//   ca.pem                    the CA the client trusts
//   front.pem / front.key     CN front.test, signed by the CA
//   client.pem / client.key   CN client.test, signed by the CA, key under KEY_PHRASE
//   rogue.pem / rogue.key     CN rogue.test, self-signed: chains to nothing
//   garbage.pem               text that is neither a certificate nor a key
// RSA certificates, slower to make, come on the first MakeRsaCertificates:
//   rsa-ca.pem                a CA with a 2048-bit RSA key, CN Test-RSA-CA
//   rsaBITS-DIGEST.pem        CN rsaBITS-DIGEST.test, signed by rsa-ca.pem with
//                             DIGEST (sha256, sha1, md5), key in rsaBITS.key
//                             (BITS 2048 or 768)
class CTestPki {
public:
    static const CTestPki &Get();
    ~CTestPki();

    bool IsReady() const { return m_error.empty(); }
    const std::string &GetError() const { return m_error; }
    std::string Path(const char *pszFile) const { return m_dir + "/" + pszFile; }
    // The error, or empty when the RSA certificates are there.
    std::string MakeRsaCertificates() const;

private:
    CTestPki();

    std::string m_dir;
    std::string m_error;
};

// Blocking reads and writes of a test server's connection.
bool ServerWrite(SSL *pSsl, const std::string &data);
std::string ServerRead(SSL *pSsl, size_t nSize);

struct TServerOptions {
    std::string certificateFile;
    std::string keyFile;
    std::string clientCaFile;  // when set, a client certificate chaining to it is required
    int nMaxVersion = 0;       // 0: the newest OpenSSL offers
};

// What the server saw of one connection.
struct TServerSide {
    bool bHandshakeDone = false;
    int nVersion = 0;
    std::string clientCommonName;
};

// A TLS server on a loopback port of the system's choice, on a thread of its
// own: it accepts the given number of connections one after the other (for
// at most 30 s), completes the handshake with blocking calls and then runs
// the script on the connection; the connection is closed when the script
// returns. The sides it saw may be read after Join or Stop.
class CTlsTestServer {
public:
    typedef std::function<void(SSL *)> Script;

    CTlsTestServer(const TServerOptions &options, int nConnections, Script script);
    ~CTlsTestServer();
    CTlsTestServer(const CTlsTestServer &) = delete;
    CTlsTestServer &operator=(const CTlsTestServer &) = delete;

    int GetPort() const { return m_nPort; }
    std::string GetLocation() const { return "ssl://127.0.0.1:" + std::to_string(m_nPort); }

    // Waits until the server has served all its connections (or given up).
    void Join();
    // Accepts no more connections and waits for the one being served.
    void Stop();
    // Connections served so far, handshake done or not (from any thread).
    int GetServedCount() const { return m_nServed; }
    const std::vector<TServerSide> &GetSides() const { return m_sides; }

private:
    void Serve(int nConnections);

    Script m_script;
    SSL_CTX *m_pContext = nullptr;
    int m_nListen = -1;
    int m_nPort = 0;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nServed{0};
    std::vector<TServerSide> m_sides;
    std::thread m_thread;
};
