#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "network/client.h"
#include "network/networkfactory.h"
#include "network/servicename.h"
#include "sslnetwork/sslchannel.h"
#include "sslnetwork/sslclient.h"
#include "sslnetwork/sslnetworkfactory.h"
#include "tcpnetwork/tcpclient.h"
#include "tcpnetwork/tcpserver.h"
#include "waitfor.h"

namespace {
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The pass phrase of the throwaway client key made below.
const char KEY_PHRASE[] = "client-key-phrase";

// A throwaway certificate authority and the certificates and keys signed by
// it, made with the openssl command line in a temporary directory once per
// test process and removed at exit:
//   ca.pem                    the CA the client trusts
//   front.pem / front.key     CN front.test, signed by the CA
//   client.pem / client.key   CN client.test, signed by the CA, key under KEY_PHRASE
//   rogue.pem / rogue.key     CN rogue.test, self-signed: chains to nothing
//   garbage.pem               text that is neither a certificate nor a key
class CTestPki {
public:
    static const CTestPki &Get() {
        static const CTestPki s_pki;
        return s_pki;
    }
    ~CTestPki() {
        if (!m_dir.empty()) {
            std::error_code error;
            std::filesystem::remove_all(m_dir, error);
        }
    }

    bool IsReady() const { return m_error.empty(); }
    const std::string &GetError() const { return m_error; }
    std::string Path(const char *pszFile) const { return m_dir + "/" + pszFile; }

private:
    CTestPki() {
        if (std::system("openssl version >/dev/null 2>&1") != 0) {
            m_error =
                "the openssl command line is missing: tools/install-deps.sh installs Debian's "
                "openssl package";
            return;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "ssltest.XXXXXX").string();
        if (mkdtemp(&pattern[0]) == nullptr) {
            m_error = "cannot make a temporary directory";
            return;
        }
        m_dir = pattern;
        const std::string newKey = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1";
        const std::string sign = " -CA ca.pem -CAkey ca.key -days 2";
        const std::string commands[] = {
            "openssl req -x509" + newKey +
                " -nodes -keyout ca.key -out ca.pem -subj /CN=Test-CA"
                " -days 2",
            "openssl req" + newKey +
                " -nodes -keyout front.key -out front.csr -subj /CN=front.test",
            "openssl x509 -req -in front.csr" + sign + " -set_serial 2 -out front.pem",
            "openssl req" + newKey + " -passout pass:" + KEY_PHRASE +
                " -keyout client.key -out client.csr -subj /CN=client.test",
            "openssl x509 -req -in client.csr" + sign + " -set_serial 3 -out client.pem",
            "openssl req -x509" + newKey +
                " -nodes -keyout rogue.key -out rogue.pem -subj /CN=rogue.test -days 2",
        };
        for (const std::string &command : commands) {
            const std::string line = "cd '" + m_dir + "' && " + command + " >>openssl.log 2>&1";
            if (std::system(line.c_str()) != 0) {
                m_error = "failed: " + command + " (see " + m_dir + "/openssl.log)";
                m_dir.clear();  // kept for the log
                return;
            }
        }
        std::ofstream(Path("garbage.pem")) << "not a certificate\n";
    }

    std::string m_dir;
    std::string m_error;
};

int CountOpenFds() {
    int nCount = 0;
    DIR *pDir = opendir("/proc/self/fd");
    if (pDir == nullptr) {
        return -1;
    }
    while (readdir(pDir) != nullptr) {
        nCount++;
    }
    closedir(pDir);
    return nCount;
}

// A channel does not close its socket when destroyed; its owner disconnects.
struct CChannelCloser {
    void operator()(CChannel *pChannel) const {
        pChannel->Disconnect();
        delete pChannel;
    }
};
typedef std::unique_ptr<CChannel, CChannelCloser> ChannelPtr;

ChannelPtr ConnectWith(CNetworkFactory *pFactory, const std::string &location) {
    const CServiceName name(location.c_str());
    std::unique_ptr<CClient> client(pFactory->CreateClient(&name));
    if (client == nullptr) {
        return ChannelPtr();
    }
    return ChannelPtr(client->Connect(&name));
}

// Reads exactly nSize bytes from a channel, waiting for them.
std::string ReadExactly(CChannel *pChannel, size_t nSize) {
    std::string received;
    char buffer[4096];
    WaitFor([&] {
        const size_t nWanted = std::min(sizeof(buffer), nSize - received.size());
        const int nRead = pChannel->Read(static_cast<int>(nWanted), buffer);
        if (nRead > 0) {
            received.append(buffer, static_cast<size_t>(nRead));
        }
        return nRead < 0 || received.size() == nSize;
    });
    return received;
}

// Blocking reads and writes of the test server.
bool ServerWrite(SSL *pSsl, const std::string &data) {
    return SSL_write(pSsl, data.data(), static_cast<int>(data.size())) ==
           static_cast<int>(data.size());
}

std::string ServerRead(SSL *pSsl, size_t nSize) {
    std::string received(nSize, '\0');
    size_t nHeld = 0;
    while (nHeld < nSize) {
        const int nRead = SSL_read(pSsl, &received[nHeld], static_cast<int>(nSize - nHeld));
        if (nRead <= 0) {
            break;
        }
        nHeld += static_cast<size_t>(nRead);
    }
    received.resize(nHeld);
    return received;
}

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
// own: it accepts the given number of connections one after the other,
// completes the handshake with blocking calls and then runs the script on
// the connection. The sides it saw may be read after Join.
class CTlsTestServer {
public:
    typedef std::function<void(SSL *)> Script;

    CTlsTestServer(const TServerOptions &options, int nConnections, Script script)
        : m_script(std::move(script)) {
        m_pContext = SSL_CTX_new(TLS_server_method());
        EXPECT_EQ(1, SSL_CTX_use_certificate_file(m_pContext, options.certificateFile.c_str(),
                                                  SSL_FILETYPE_PEM));
        EXPECT_EQ(
            1, SSL_CTX_use_PrivateKey_file(m_pContext, options.keyFile.c_str(), SSL_FILETYPE_PEM));
        if (!options.clientCaFile.empty()) {
            EXPECT_EQ(1, SSL_CTX_load_verify_locations(m_pContext, options.clientCaFile.c_str(),
                                                       nullptr));
            SSL_CTX_set_verify(m_pContext, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT,
                               nullptr);
        }
        if (options.nMaxVersion != 0) {
            // An old front: nothing newer, and OpenSSL's level 0 that TLS 1.0 needs.
            SSL_CTX_set_security_level(m_pContext, 0);
            SSL_CTX_set_min_proto_version(m_pContext, options.nMaxVersion);
            SSL_CTX_set_max_proto_version(m_pContext, options.nMaxVersion);
        }

        m_nListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t nLength = sizeof(address);
        EXPECT_EQ(0, bind(m_nListen, reinterpret_cast<sockaddr *>(&address), sizeof(address)));
        EXPECT_EQ(0, listen(m_nListen, 5));
        EXPECT_EQ(0, getsockname(m_nListen, reinterpret_cast<sockaddr *>(&address), &nLength));
        m_nPort = ntohs(address.sin_port);
        m_thread = std::thread([this, nConnections] { Serve(nConnections); });
    }

    ~CTlsTestServer() {
        m_bStop = true;
        Join();
        close(m_nListen);
        SSL_CTX_free(m_pContext);
    }

    std::string GetLocation() const { return "ssl://127.0.0.1:" + std::to_string(m_nPort); }

    // Waits until the server has served all its connections (or given up).
    void Join() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    const std::vector<TServerSide> &GetSides() const { return m_sides; }

private:
    void Serve(int nConnections) {
        // OpenSSL writes to the socket with write(): a client that has gone
        // must not end the process with SIGPIPE, raised on this thread.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        const Clock::time_point deadline = Clock::now() + seconds(30);
        while (static_cast<int>(m_sides.size()) < nConnections && !m_bStop &&
               Clock::now() < deadline) {
            pollfd entry = {m_nListen, POLLIN, 0};
            if (poll(&entry, 1, 20) != 1) {
                continue;
            }
            const int nSocket = accept4(m_nListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (nSocket < 0) {
                continue;
            }
            // Bounded blocking calls: a test that fails cannot hang the server.
            const timeval timeout = {10, 0};
            setsockopt(nSocket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
            setsockopt(nSocket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
            SSL *pSsl = SSL_new(m_pContext);
            SSL_set_fd(pSsl, nSocket);
            TServerSide side;
            side.bHandshakeDone = SSL_accept(pSsl) == 1;
            if (side.bHandshakeDone) {
                side.nVersion = SSL_version(pSsl);
                if (X509 *pClient = SSL_get1_peer_certificate(pSsl)) {
                    char buffer[256] = {};
                    X509_NAME_get_text_by_NID(X509_get_subject_name(pClient), NID_commonName,
                                              buffer, sizeof(buffer));
                    side.clientCommonName = buffer;
                    X509_free(pClient);
                }
                m_script(pSsl);
            }
            m_sides.push_back(side);
            SSL_free(pSsl);
            close(nSocket);
            ERR_clear_error();
        }
    }

    Script m_script;
    SSL_CTX *m_pContext = nullptr;
    int m_nListen = -1;
    int m_nPort = 0;
    std::atomic<bool> m_bStop{false};
    std::vector<TServerSide> m_sides;
    std::thread m_thread;
};

// Scripts of the test server.
void SendHelloAndWaitForClose(SSL *pSsl) {
    ServerWrite(pSsl, "hello");
    char byte;
    SSL_read(pSsl, &byte, 1);  // returns when the client has gone
}

void CloseAtOnce(SSL *) {}

class SslTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_pki.IsReady()) << m_pki.GetError(); }

    std::string Path(const char *pszFile) const { return m_pki.Path(pszFile); }

    TServerOptions FrontOptions() const {
        TServerOptions options;
        options.certificateFile = Path("front.pem");
        options.keyFile = Path("front.key");
        return options;
    }

    int RegisterClientCertificates(CSslNetworkFactory *pFactory) const {
        return pFactory->SetCertificateFiles(Path("client.pem").c_str(), Path("client.key").c_str(),
                                             Path("ca.pem").c_str(), KEY_PHRASE);
    }

    const CTestPki &m_pki = CTestPki::Get();
};
}  // namespace

TEST_F(SslTest, FrontWithoutCertificatesConnectsUnverifiedAndLaterRegistrationApplies) {
    CSslNetworkFactory factory;
    CTlsTestServer server(FrontOptions(), 2, SendHelloAndWaitForClose);

    ChannelPtr channel = ConnectWith(&factory, server.GetLocation());
    ASSERT_NE(nullptr, dynamic_cast<CSslChannel *>(channel.get()));
    EXPECT_EQ(nullptr, channel->GetRemoteCommonName());
    EXPECT_EQ("hello", ReadExactly(channel.get(), 5));
    EXPECT_STREQ("127.0.0.1", channel->GetRemoteName());
    channel.reset();

    // Loaded into the context that exists now, used by the next connection.
    ASSERT_EQ(0, RegisterClientCertificates(&factory));
    channel = ConnectWith(&factory, server.GetLocation());
    ASSERT_NE(nullptr, channel);
    ASSERT_NE(nullptr, channel->GetRemoteCommonName());
    EXPECT_STREQ("front.test", channel->GetRemoteCommonName());
    EXPECT_EQ("hello", ReadExactly(channel.get(), 5));
}

TEST_F(SslTest, FrontChainingToTheCaYieldsItsCommonNameAndReceivesTheClientCertificate) {
    CSslNetworkFactory factory;
    // Registered before any connection: the context made later loads them.
    ASSERT_EQ(0, RegisterClientCertificates(&factory));
    TServerOptions options = FrontOptions();
    options.clientCaFile = Path("ca.pem");
    CTlsTestServer server(options, 1, SendHelloAndWaitForClose);

    ChannelPtr channel = ConnectWith(&factory, server.GetLocation());
    ASSERT_NE(nullptr, channel);
    ASSERT_NE(nullptr, channel->GetRemoteCommonName());
    EXPECT_STREQ("front.test", channel->GetRemoteCommonName());
    EXPECT_EQ("hello", ReadExactly(channel.get(), 5));
    channel.reset();

    server.Join();
    ASSERT_EQ(1u, server.GetSides().size());
    // The key was decrypted with the pass phrase and proved the certificate.
    EXPECT_EQ("client.test", server.GetSides()[0].clientCommonName);
}

TEST_F(SslTest, FrontNotChainingToTheCaIsNeverConnectedAndLeavesNoSocket) {
    TServerOptions options;
    options.certificateFile = Path("rogue.pem");
    options.keyFile = Path("rogue.key");
    CTlsTestServer server(options, 2, CloseAtOnce);

    const int nFdsBefore = CountOpenFds();
    {
        // The server itself is sound: unverified, it is reached.
        CSslNetworkFactory unverified;
        EXPECT_NE(nullptr, ConnectWith(&unverified, server.GetLocation()));
    }
    CSslNetworkFactory factory;
    ASSERT_EQ(0, RegisterClientCertificates(&factory));
    EXPECT_EQ(nullptr, ConnectWith(&factory, server.GetLocation()));

    server.Join();
    EXPECT_EQ(nFdsBefore, CountOpenFds());
    ASSERT_EQ(2u, server.GetSides().size());
    EXPECT_FALSE(server.GetSides()[1].bHandshakeDone);
}

TEST_F(SslTest, SetCertificateFilesReportsTheFirstFileThatFails) {
    struct TCase {
        const char *pszWhat;
        const char *pszCertificate;
        const char *pszKey;
        const char *pszCa;
        const char *pszPhrase;
        int nExpected;
    };
    const TCase CASES[] = {
        {"every file good", "client.pem", "client.key", "ca.pem", KEY_PHRASE, 0},
        {"unencrypted key, no phrase", "front.pem", "front.key", "ca.pem", nullptr, 0},
        {"CA file missing, nothing else tried", "missing.pem", "missing.key", "missing.pem",
         KEY_PHRASE, -1},
        {"CA file holds no certificate", "garbage.pem", "garbage.pem", "garbage.pem", KEY_PHRASE,
         -1},
        {"certificate file missing", "missing.pem", "client.key", "ca.pem", KEY_PHRASE, -2},
        {"certificate file holds no certificate", "garbage.pem", "client.key", "ca.pem", KEY_PHRASE,
         -2},
        {"key file missing", "client.pem", "missing.key", "ca.pem", KEY_PHRASE, -3},
        {"wrong pass phrase", "client.pem", "client.key", "ca.pem", "wrong-phrase", -3},
        {"no pass phrase for an encrypted key", "client.pem", "client.key", "ca.pem", nullptr, -3},
        {"key file holds a certificate", "client.pem", "client.pem", "ca.pem", KEY_PHRASE, -3},
        {"key of another certificate", "client.pem", "front.key", "ca.pem", KEY_PHRASE, -4},
        {"encrypted key of another certificate", "front.pem", "client.key", "ca.pem", KEY_PHRASE,
         -4},
    };
    const CServiceName sslName("ssl://127.0.0.1:1");
    for (const bool bContextExists : {false, true}) {
        for (const TCase &test : CASES) {
            SCOPED_TRACE(std::string(test.pszWhat) +
                         (bContextExists ? ", context made" : ", no context yet"));
            CSslNetworkFactory factory;
            if (bContextExists) {
                delete factory.CreateClient(&sslName);
            }
            EXPECT_EQ(test.nExpected,
                      factory.SetCertificateFiles(Path(test.pszCertificate).c_str(),
                                                  Path(test.pszKey).c_str(),
                                                  Path(test.pszCa).c_str(), test.pszPhrase));
        }
    }
}

TEST_F(SslTest, HandshakeNeverAnsweredFailsAfterTheWaitAndLeavesNoSocket) {
    // Listens, so the TCP connection completes, but never accepts or answers.
    testing::internal::CaptureStdout();  // port 0 is reported on parsing
    const CServiceName listenName("tcp://127.0.0.1:0");
    testing::internal::GetCapturedStdout();
    CTcpServer silent(&listenName);
    ASSERT_GT(silent.GetPort(), 0);

    CSslNetworkFactory factory;
    const int nFdsBefore = CountOpenFds();
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(nullptr,
              ConnectWith(&factory, "ssl://127.0.0.1:" + std::to_string(silent.GetPort())));
    const Clock::duration elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, milliseconds(CSslClient::HANDSHAKE_WAIT_MS - 100));
    EXPECT_LT(elapsed, milliseconds(CSslClient::HANDSHAKE_WAIT_MS + 3000));
    EXPECT_EQ(nFdsBefore, CountOpenFds());
}

TEST_F(SslTest, BytesTravelBothWaysAndWouldBlockGivesZero) {
    // Bytes numbered modulo a prime, so that a lost or repeated chunk shows.
    const size_t PERIOD = 251;
    const int CHUNK = 65536;
    std::string pattern(CHUNK + PERIOD, '\0');
    for (size_t i = 0; i < pattern.size(); i++) {
        pattern[i] = static_cast<char>(i % PERIOD);
    }
    std::atomic<size_t> nTotal{0};  // set when the server is to start reading
    size_t nServerReceived = 0;
    bool bServerPatternOk = false;
    CTlsTestServer server(FrontOptions(), 1, [&](SSL *pSsl) {
        ServerWrite(pSsl, "hello");
        WaitFor([&] { return nTotal.load() != 0; }, seconds(20));
        const std::string received = ServerRead(pSsl, nTotal.load());
        nServerReceived = received.size();
        bServerPatternOk = true;
        for (size_t i = 0; i < received.size() && bServerPatternOk; i++) {
            bServerPatternOk = received[i] == static_cast<char>(i % PERIOD);
        }
        ServerWrite(pSsl, "received");
        SendHelloAndWaitForClose(pSsl);
    });

    CSslNetworkFactory factory;
    ChannelPtr channel = ConnectWith(&factory, server.GetLocation());
    ASSERT_NE(nullptr, channel);
    EXPECT_EQ("hello", ReadExactly(channel.get(), 5));
    char buffer[16];
    EXPECT_EQ(0, channel->Read(sizeof(buffer), buffer));

    // The server reads nothing yet, so the socket buffers fill up.
    size_t nSent = 0;
    int nWritten = 0;
    while (nSent < (256u << 20) &&
           (nWritten = channel->Write(CHUNK, pattern.data() + nSent % PERIOD)) > 0) {
        nSent += static_cast<size_t>(nWritten);
    }
    ASSERT_EQ(0, nWritten);
    ASSERT_GT(nSent, 0u);
    // Then it reads, and the same bytes are offered again from where they
    // stopped, but from another buffer, as a send cache may move them.
    const std::string moved = pattern;
    nTotal = nSent + (1u << 20);
    ASSERT_TRUE(WaitFor(
        [&] {
            const int nSize = static_cast<int>(std::min<size_t>(CHUNK, nTotal - nSent));
            nWritten = channel->Write(nSize, moved.data() + nSent % PERIOD);
            nSent += static_cast<size_t>(std::max(nWritten, 0));
            return nWritten < 0 || nSent == nTotal;
        },
        seconds(20)));
    ASSERT_EQ(nTotal.load(), nSent);
    EXPECT_EQ("received", ReadExactly(channel.get(), 8));
    EXPECT_EQ("hello", ReadExactly(channel.get(), 5));
    channel.reset();

    server.Join();
    EXPECT_EQ(nTotal.load(), nServerReceived);
    EXPECT_TRUE(bServerPatternOk);
}

TEST_F(SslTest, PeerCloseMakesTheNextReadFail) {
    struct TCase {
        const char *pszWhat;
        bool bNotify;
    };
    for (const TCase &test :
         {TCase{"with close notification", true}, TCase{"without close notification", false}}) {
        SCOPED_TRACE(test.pszWhat);
        CTlsTestServer server(FrontOptions(), 1, [&](SSL *pSsl) {
            if (test.bNotify) {
                SSL_shutdown(pSsl);
            }
        });
        CSslNetworkFactory factory;
        ChannelPtr channel = ConnectWith(&factory, server.GetLocation());
        ASSERT_NE(nullptr, channel);
        char buffer[16];
        int nRead = 0;
        EXPECT_TRUE(WaitFor([&] { return (nRead = channel->Read(sizeof(buffer), buffer)) != 0; }));
        EXPECT_EQ(-1, nRead);
        EXPECT_EQ(-1, channel->Read(sizeof(buffer), buffer));
    }
}

TEST_F(SslTest, WriteToClosedPeerFailsWithoutSignal) {
    // The default action of SIGPIPE ends the process, which fails the test.
    std::signal(SIGPIPE, SIG_DFL);
    CTlsTestServer server(FrontOptions(), 1, CloseAtOnce);
    CSslNetworkFactory factory;
    ChannelPtr channel = ConnectWith(&factory, server.GetLocation());
    ASSERT_NE(nullptr, channel);
    server.Join();
    int nWritten = 0;
    EXPECT_TRUE(WaitFor([&] { return (nWritten = channel->Write(4, "data")) < 0; }));
    EXPECT_EQ(-1, nWritten);
}

TEST_F(SslTest, TlsOneFrontIsReachedAndModernFrontNegotiatesTlsOneThree) {
    struct TCase {
        const char *pszWhat;
        int nServerMaxVersion;
        bool bCertificates;
        int nExpectedVersion;
    };
    const TCase CASES[] = {
        {"TLS 1.0 front, unverified", TLS1_VERSION, false, TLS1_VERSION},
        {"TLS 1.0 front, verified", TLS1_VERSION, true, TLS1_VERSION},
        {"modern front, verified", 0, true, TLS1_3_VERSION},
    };
    for (const TCase &test : CASES) {
        SCOPED_TRACE(test.pszWhat);
        TServerOptions options = FrontOptions();
        options.nMaxVersion = test.nServerMaxVersion;
        CTlsTestServer server(options, 1, SendHelloAndWaitForClose);
        CSslNetworkFactory factory;
        if (test.bCertificates) {
            ASSERT_EQ(0, RegisterClientCertificates(&factory));
        }
        ChannelPtr channel = ConnectWith(&factory, server.GetLocation());
        ASSERT_NE(nullptr, channel);
        EXPECT_EQ("hello", ReadExactly(channel.get(), 5));
        channel.reset();
        server.Join();
        ASSERT_EQ(1u, server.GetSides().size());
        EXPECT_EQ(test.nExpectedVersion, server.GetSides()[0].nVersion);
    }
}

TEST_F(SslTest, FactoryChainConnectsSslNamesThroughTheLoadedFactory) {
    bool bInChain = false;
    for (CNetworkFactory *pFactory = CNetworkFactory::GetInstance(); pFactory != nullptr;
         pFactory = pFactory->GetNext()) {
        bInChain = bInChain || pFactory == CSslNetworkFactory::GetSslInstance();
    }
    EXPECT_TRUE(bInChain);

    // Other kinds go down the chain (from a factory that is at its head).
    {
        CSslNetworkFactory head;
        ASSERT_EQ(&head, CNetworkFactory::GetInstance());
        const CServiceName tcpName("tcp://127.0.0.1:1");
        std::unique_ptr<CClient> tcpClient(head.CreateClient(&tcpName));
        EXPECT_NE(nullptr, dynamic_cast<CTcpClient *>(tcpClient.get()));
        EXPECT_EQ(nullptr, dynamic_cast<CSslClient *>(tcpClient.get()));
    }

    CTlsTestServer server(FrontOptions(), 1, SendHelloAndWaitForClose);
    const CServiceName name(server.GetLocation().c_str());
    ChannelPtr channel(CNetworkFactory::GetInstance()->Connect(&name));
    ASSERT_NE(nullptr, dynamic_cast<CSslChannel *>(channel.get()));
    EXPECT_EQ(nullptr, channel->GetRemoteCommonName());
    EXPECT_EQ("hello", ReadExactly(channel.get(), 5));
}
