/*
 * Tests the TLS network layer end to end: a client factory connects over loopback to a scripted
 * OpenSSL server running in the same process, or in two tests to a plain TCP listener that never
 * completes a handshake. A test picks certificate files from the fixture, starts the server with a
 * script, registers client files with a factory or leaves them out, and connects through it. The
 * script runs alongside the test body. A test that wants the server's view therefore lets the
 * script finish, often by dropping the channel, then joins the server, and reads the recorded
 * results after that.
 */
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "channelprotocol/channelprotocol.h"
#include "channelprotocol/loopback.h"
#include "channelprotocol/session.h"
#include "channeltestkit.h"
#include "event/selectreactor.h"
#include "network/client.h"
#include "network/networkfactory.h"
#include "network/servicename.h"
#include "sslnetwork/sslchannel.h"
#include "sslnetwork/sslclient.h"
#include "sslnetwork/sslnetworkfactory.h"
#include "sslnetwork/tlstestkit.h"
#include "tcpnetwork/tcpclient.h"
#include "tcpnetwork/tcpserver.h"
#include "waitfor.h"

namespace {
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Gives null both when the factory makes no client for the name and when connecting fails. The
// client is destroyed on return, before the name it was made from, and the channel outlives both.
ChannelPtr ConnectWith(CNetworkFactory *pFactory, const std::string &location) {
    const CServiceName name(location.c_str());
    std::unique_ptr<CClient> client(pFactory->CreateClient(&name));
    if (client == nullptr) {
        return ChannelPtr();
    }
    return ChannelPtr(client->Connect(&name));
}

// Scripts of the test server.
void SendHelloAndWaitForClose(SSL *pSsl) {
    // The connection ends when a script returns, so the blocking read after this write keeps it
    // open while the test is still reading its hello.
    ServerWrite(pSsl, "hello");
    char byte;
    SSL_read(pSsl, &byte, 1);  // returns when the client has gone
}

// An empty script: the handshake completes and the server's end closes straight away.
void CloseAtOnce(SSL *) {}

class SslTest : public testing::Test {
protected:
    // A fatal failure here skips the test body, so missing certificate files are reported once
    // with their reason and not as a string of failed connections.
    void SetUp() override { ASSERT_TRUE(m_pki.IsReady()) << m_pki.GetError(); }

    std::string Path(const char *pszFile) const { return m_pki.Path(pszFile); }

    // Leaves clientCaFile and nMaxVersion at their defaults. A test sets the first to have the
    // front ask for a client certificate and the second to cap the protocol version.
    TServerOptions FrontOptions() const {
        TServerOptions options;
        options.certificateFile = Path("front.pem");
        options.keyFile = Path("front.key");
        return options;
    }

    // Returns the result of SetCertificateFiles, 0 on success. The phrase is needed because
    // client.key is encrypted, unlike front.key.
    int RegisterClientCertificates(CSslNetworkFactory *pFactory) const {
        return pFactory->SetCertificateFiles(Path("client.pem").c_str(), Path("client.key").c_str(),
                                             Path("ca.pem").c_str(), KEY_PHRASE);
    }

    const CTestPki &m_pki = CTestPki::Get();
};
}  // namespace

TEST_F(SslTest, FrontWithoutCertificatesConnectsUnverifiedAndLaterRegistrationApplies) {
    CSslNetworkFactory factory;
    // Two connections are served, one before and one after the registration.
    CTlsTestServer server(FrontOptions(), 2, SendHelloAndWaitForClose);

    ChannelPtr channel = ConnectWith(&factory, server.GetLocation());
    // A dynamic_cast of null gives null, so this one check covers a failed connection as well as a
    // channel of another type.
    ASSERT_NE(nullptr, dynamic_cast<CSslChannel *>(channel.get()));
    // Without a CA to verify against, the front's name is not reported, even though the front did
    // present a certificate.
    EXPECT_EQ(nullptr, channel->GetRemoteCommonName());
    EXPECT_EQ("hello", ReadExactly(channel.get(), 5));
    EXPECT_STREQ("127.0.0.1", channel->GetRemoteName());
    // Ends the first script, which sits in SSL_read until its client goes.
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
    // Makes the front ask for a client certificate and check it against this CA.
    options.clientCaFile = Path("ca.pem");
    CTlsTestServer server(options, 1, SendHelloAndWaitForClose);

    ChannelPtr channel = ConnectWith(&factory, server.GetLocation());
    ASSERT_NE(nullptr, channel);
    ASSERT_NE(nullptr, channel->GetRemoteCommonName());
    EXPECT_STREQ("front.test", channel->GetRemoteCommonName());
    EXPECT_EQ("hello", ReadExactly(channel.get(), 5));
    channel.reset();

    // The channel had to go first, since the script waits for that. Joining then makes the sides
    // recorded by the server complete before they are read.
    server.Join();
    ASSERT_EQ(1u, server.GetSides().size());
    // The key was decrypted with the pass phrase and proved the certificate.
    EXPECT_EQ("client.test", server.GetSides()[0].clientCommonName);
}

TEST_F(SslTest, FrontNotChainingToTheCaIsNeverConnectedAndLeavesNoSocket) {
    TServerOptions options;
    options.certificateFile = Path("rogue.pem");
    options.keyFile = Path("rogue.key");
    // One connection for the unverified factory and one for the factory that must refuse the
    // front.
    CTlsTestServer server(options, 2, CloseAtOnce);

    // Counted with the server already set up, so that what the connections open and fail to close
    // is what changes the number.
    const int nFdsBefore = CountOpenFds();
    {
        // The server itself is sound: unverified, it is reached.
        CSslNetworkFactory unverified;
        EXPECT_NE(nullptr, ConnectWith(&unverified, server.GetLocation()));
    }
    CSslNetworkFactory factory;
    ASSERT_EQ(0, RegisterClientCertificates(&factory));
    EXPECT_EQ(nullptr, ConnectWith(&factory, server.GetLocation()));

    // The server's ends of both connections are descriptors of this same process, so they must be
    // closed before counting again.
    server.Join();
    EXPECT_EQ(nFdsBefore, CountOpenFds());
    ASSERT_EQ(2u, server.GetSides().size());
    // Side 1 is the second connection. The client broke off on seeing the certificate, so the
    // server could not finish its handshake.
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
    // The codes follow the order of the steps: -1 for the CA file, -2 for the certificate, -3 for
    // the key, -4 for a key that does not fit the certificate. Rows with several bad files pin
    // that order: with all three missing the answer is -1, not -2 or -3.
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
    // Registration can come before or after the context is made, and the results must be the same
    // either way.
    for (const bool bContextExists : {false, true}) {
        for (const TCase &test : CASES) {
            SCOPED_TRACE(std::string(test.pszWhat) +
                         (bContextExists ? ", context made" : ", no context yet"));
            // A fresh factory for each row keeps files loaded by an earlier row from hiding a
            // failure.
            CSslNetworkFactory factory;
            if (bContextExists) {
                // Creating the client makes the context as a side effect. The client itself is not
                // needed, and as Connect is not called, nothing has to listen on port 1.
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
    // Port 0 lets the system choose a free port, which GetPort() then tells.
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
    // The lower bound shows that the client really waited and was not turned away at once; 100 ms
    // are allowed for timer rounding. The upper bound leaves 3 s for a slow machine.
    EXPECT_GE(elapsed, milliseconds(CSslClient::HANDSHAKE_LIMIT_MS - 100));
    EXPECT_LT(elapsed, milliseconds(CSslClient::HANDSHAKE_LIMIT_MS + 3000));
    EXPECT_EQ(nFdsBefore, CountOpenFds());
}

// Runs in three phases: the client writes until the buffers are full, the server is told to start
// reading, and the client then sends the rest. The server checks the whole sequence byte by byte.
TEST_F(SslTest, BytesTravelBothWaysAndWouldBlockGivesZero) {
    // Bytes numbered modulo a prime, so that a lost or repeated chunk shows.
    const size_t PERIOD = 251;
    // Not a multiple of the period: 65536 = 261 * 251 + 25, so after one full chunk the next
    // starts at pattern offset 25, and a dropped or doubled chunk shifts the sequence.
    const int CHUNK = 65536;
    // One period longer than a chunk, so that a full chunk can start at any offset from 0 to 250:
    // the last byte used is then 250 + 65535 = 65785, inside the 65787 bytes.
    std::string pattern(CHUNK + PERIOD, '\0');
    for (size_t i = 0; i < pattern.size(); i++) {
        pattern[i] = static_cast<char>(i % PERIOD);
    }
    std::atomic<size_t> nTotal{0};  // set when the server is to start reading
    size_t nServerReceived = 0;
    bool bServerPatternOk = false;
    CTlsTestServer server(FrontOptions(), 1, [&](SSL *pSsl) {
        ServerWrite(pSsl, "hello");
        // Without this wait the server would keep emptying the buffers and the client's writes
        // might not block. The value awaited is also the number of bytes to read.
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
    // Zero means that nothing has arrived yet on a live connection, as opposed to -1 for one that
    // failed.
    EXPECT_EQ(0, channel->Read(sizeof(buffer), buffer));

    // The server reads nothing yet, so the socket buffers fill up.
    size_t nSent = 0;
    int nWritten = 0;
    // The 256 MiB cap ends the loop if writing does not block. Otherwise it ends on 0 (buffers
    // full) or a negative result (failure), and the assertion after it accepts just the 0. Because
    // nSent counts accepted bytes, nSent % PERIOD continues the sequence after a partial write.
    while (nSent < (256u << 20) &&
           (nWritten = channel->Write(CHUNK, pattern.data() + nSent % PERIOD)) > 0) {
        nSent += static_cast<size_t>(nWritten);
    }
    ASSERT_EQ(0, nWritten);
    ASSERT_GT(nSent, 0u);
    // Then it reads, and the same bytes are offered again from where they
    // stopped, but from another buffer, as a send cache may move them.
    const std::string moved = pattern;
    // The extra 1 MiB exceeds a chunk, so the first retry is again a full 65536 bytes. That
    // matters because OpenSSL wants a blocked write repeated with the same data and no shorter
    // length.
    nTotal = nSent + (1u << 20);
    ASSERT_TRUE(WaitFor(
        [&] {
            const int nSize = static_cast<int>(std::min<size_t>(CHUNK, nTotal - nSent));
            nWritten = channel->Write(nSize, moved.data() + nSent % PERIOD);
            // A result of 0 or less adds nothing. A failure ends the wait through the next line,
            // and the assertion on nSent then catches it.
            nSent += static_cast<size_t>(std::max(nWritten, 0));
            return nWritten < 0 || nSent == nTotal;
        },
        seconds(20)));
    ASSERT_EQ(nTotal.load(), nSent);
    EXPECT_EQ("received", ReadExactly(channel.get(), 8));
    EXPECT_EQ("hello", ReadExactly(channel.get(), 5));
    channel.reset();

    server.Join();
    // The two plain variables are written by the server's thread, so they may be read here just
    // because Join() came first.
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
            // SSL_shutdown sends the TLS close notification. Without it the client sees nothing
            // but the end of the TCP stream, and both must look the same to the caller.
            if (test.bNotify) {
                SSL_shutdown(pSsl);
            }
        });
        CSslNetworkFactory factory;
        ChannelPtr channel = ConnectWith(&factory, server.GetLocation());
        ASSERT_NE(nullptr, channel);
        char buffer[16];
        int nRead = 0;
        // Polls past the zeros, since the close may still be on its way when the first read is
        // made.
        EXPECT_TRUE(WaitFor([&] { return (nRead = channel->Read(sizeof(buffer), buffer)) != 0; }));
        EXPECT_EQ(-1, nRead);
        // The failure must last: a further read may not fall back to 0, which would look like a
        // live connection.
        EXPECT_EQ(-1, channel->Read(sizeof(buffer), buffer));
    }
}

TEST_F(SslTest, WriteToClosedPeerFailsWithoutSignal) {
    // The default action of a broken-pipe signal ends the process, which
    // fails the test.
    OsDefaultBrokenPipeSignal();
    CTlsTestServer server(FrontOptions(), 1, CloseAtOnce);
    CSslNetworkFactory factory;
    ChannelPtr channel = ConnectWith(&factory, server.GetLocation());
    ASSERT_NE(nullptr, channel);
    // Joining first makes sure that the server's end is closed before the first write.
    server.Join();
    int nWritten = 0;
    // The first writes can still succeed, because TCP takes data until the peer's reset has come
    // back, so writing is repeated until one fails.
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
        // The value 0 sets no cap, which leaves the newest version to be negotiated.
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
        // A newly made factory puts itself at the head of the chain, as the next line checks. The
        // block ends its life before GetInstance() is used again below.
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
    // The loaded factory has no certificates: the other tests here register theirs with factories
    // of their own. The front is therefore reached unverified.
    EXPECT_EQ(nullptr, channel->GetRemoteCommonName());
    EXPECT_EQ("hello", ReadExactly(channel.get(), 5));
}

// Once TLS has decrypted a record, what the caller did not take lies in the TLS layer, where
// polling the socket cannot see it. The protocol must therefore go on reading without waiting for
// another socket event, or the rest would be stuck.
TEST_F(SslTest, DecryptedBytesLeftAfterTheReadLimitAreDeliveredWithoutFurtherTraffic) {
    struct TCase {
        const char *pszWhat;
        int nRecvBufferSize;
        std::vector<size_t> records;  // plaintext bytes, one server write (one record) each
    };
    // In the first row a single record of 16000 bytes needs at least 16 reads of 1000 bytes. In
    // the second, 36000 bytes in three records meet a 4358-byte buffer, so reads also have to
    // cross from one record to the next.
    const TCase CASES[] = {
        {"one record, a small receive buffer", 1000, {16000}},
        {"three records, the session's receive buffer", 4358, {12000, 12000, 12000}},
    };
    // TLS 1.3 adds a 5-byte header, the content type and a 16-byte tag.
    const size_t RECORD_OVERHEAD = 22;
    for (const TCase &test : CASES) {
        SCOPED_TRACE(test.pszWhat);
        size_t nTotal = 0;
        for (const size_t nRecord : test.records) {
            nTotal += nRecord;
        }
        std::atomic<bool> bWritten{false};
        CTlsTestServer server(FrontOptions(), 1, [&](SSL *pSsl) {
            size_t nOffset = 0;
            for (const size_t nRecord : test.records) {
                ServerWrite(pSsl, Pattern(nOffset, nRecord));
                nOffset += nRecord;
            }
            bWritten = true;
            char byte;
            SSL_read(pSsl, &byte, 1);  // returns when the client has gone
        });
        CSslNetworkFactory factory;
        ChannelPtr channel = ConnectWith(&factory, server.GetLocation());
        ASSERT_NE(nullptr, channel);
        // All of it waits in the client's socket before the first read, so no
        // socket event follows the one that starts the reading.
        const size_t nOnTheWire = nTotal + test.records.size() * RECORD_OVERHEAD;
        // For the two rows this waits for at least 16000 + 22 = 16022 and 36000 + 3 * 22 = 36066
        // bytes.
        ASSERT_TRUE(WaitFor([&] {
            return bWritten && CLoopback::Pending(channel->GetId()) >= static_cast<int>(nOnTheWire);
        }));

        CSelectReactor reactor;
        CChannelProtocol protocol(&reactor, channel.get(), test.nRecvBufferSize);
        CLockedSink sink(&reactor);
        // The sink is attached and the protocol registered before the reactor is created, so the
        // first event already finds a receiver for its bytes.
        sink.AttachLower(&protocol, 0);
        reactor.RegisterIO(&protocol);
        ASSERT_TRUE(reactor.Create());
        // With no more traffic to come, a stalled delivery cannot recover later, so a short limit
        // is enough to show it.
        EXPECT_TRUE(WaitFor([&] { return sink.Bytes().size() >= nTotal; }, seconds(3)))
            << sink.Bytes().size() << " of " << nTotal << " bytes delivered";
        // The reactor must have stopped before the sink, the protocol and the channel are
        // destroyed at the end of the round.
        reactor.Stop();
        reactor.Join();
        EXPECT_TRUE(sink.Bytes() == Pattern(0, nTotal));
    }
}

TEST_F(SslTest, FrontCertificateIsVerifiedAtTheDefaultStrengthOverEveryVersion) {
    const std::string error = m_pki.MakeRsaCertificates();
    ASSERT_TRUE(error.empty()) << error;
    struct TCase {
        const char *pszName;  // the certificate, and its common name with ".test"
        const char *pszKey;
        bool bAccepted;
    };
    // Just the 2048-bit key with a SHA-256 signature passes. The next three rows each have one
    // weak part, the digest or the key length, and the last has both. Certificates with the same
    // key length share a key file.
    const TCase CASES[] = {
        {"rsa2048-sha256", "rsa2048", true}, {"rsa2048-sha1", "rsa2048", false},
        {"rsa2048-md5", "rsa2048", false},   {"rsa768-sha256", "rsa768", false},
        {"rsa768-md5", "rsa768", false},
    };
    const auto file = [this](const std::string &name) { return Path(name.c_str()); };
    // The second round caps the front at TLS 1.0: being willing to speak an old version must not
    // loosen the demands on the certificate.
    for (const int nVersion : {0, TLS1_VERSION}) {
        for (const TCase &test : CASES) {
            SCOPED_TRACE(std::string(test.pszName) +
                         (nVersion == 0 ? ", newest version" : ", TLS 1.0"));
            TServerOptions options;
            options.certificateFile = file(std::string(test.pszName) + ".pem");
            options.keyFile = file(std::string(test.pszKey) + ".key");
            options.nMaxVersion = nVersion;
            CTlsTestServer server(options, 1, SendHelloAndWaitForClose);
            CSslNetworkFactory factory;
            ASSERT_EQ(0, factory.SetCertificateFiles(file("client.pem").c_str(),
                                                     file("client.key").c_str(),
                                                     file("rsa-ca.pem").c_str(), KEY_PHRASE));
            ChannelPtr channel = ConnectWith(&factory, server.GetLocation());
            EXPECT_EQ(test.bAccepted, channel != nullptr);
            if (channel != nullptr) {
                EXPECT_STREQ((std::string(test.pszName) + ".test").c_str(),
                             channel->GetRemoteCommonName());
                EXPECT_EQ("hello", ReadExactly(channel.get(), 5));
            }
            channel.reset();
            server.Join();
            ASSERT_EQ(1u, server.GetSides().size());
            // A refused front has no finished handshake, so the version is compared for accepted
            // ones alone.
            if (test.bAccepted) {
                EXPECT_EQ(nVersion == 0 ? TLS1_3_VERSION : TLS1_VERSION,
                          server.GetSides()[0].nVersion);
            }
        }
    }
}

TEST_F(SslTest, LaterSetCertificateFilesReplacesTrustedCasCertificateAndKeyTogether) {
    struct TCase {
        const char *pszWhat;
        const char *pszCertificate;  // of the second registration
        const char *pszKey;
        const char *pszCa;
        const char *pszPhrase;
        int nExpectedResult;
        const char *pszFront;  // the front's certificate and key, NAME.pem and NAME.key
        bool bFrontWantsClient;
        bool bAccepted;
        const char *pszClientSeen;  // the client's common name at the front, when accepted
    };
    // The second registration must replace the first as a whole, even when it fails: nothing of
    // the earlier CA, certificate or key may linger. So the row with the missing CA file expects
    // the ordinary front to be refused, although the first registration trusted it.
    const TCase CASES[] = {
        {"the first CA is no longer trusted", "client.pem", "client.key", "rogue.pem", KEY_PHRASE,
         0, "front", false, false, nullptr},
        {"the new CA is trusted", "client.pem", "client.key", "rogue.pem", KEY_PHRASE, 0, "rogue",
         false, true, ""},
        {"the new certificate and key are offered", "front.pem", "front.key", "ca.pem", nullptr, 0,
         "front", true, true, "front.test"},
        {"a CA file that failed trusts no front", "client.pem", "client.key", "missing.pem",
         KEY_PHRASE, -1, "front", false, false, nullptr},
        {"a certificate that failed leaves none offered", "missing.pem", "client.key", "ca.pem",
         KEY_PHRASE, -2, "front", true, false, nullptr},
        {"a key that failed leaves none to prove the certificate", "client.pem", "missing.key",
         "ca.pem", KEY_PHRASE, -3, "front", true, false, nullptr},
    };
    const CServiceName sslName("ssl://127.0.0.1:1");
    for (const TCase &test : CASES) {
        SCOPED_TRACE(test.pszWhat);
        CSslNetworkFactory factory;
        ASSERT_EQ(0, RegisterClientCertificates(&factory));
        delete factory.CreateClient(&sslName);  // the context is made with the first settings
        EXPECT_EQ(test.nExpectedResult,
                  factory.SetCertificateFiles(Path(test.pszCertificate).c_str(),
                                              Path(test.pszKey).c_str(), Path(test.pszCa).c_str(),
                                              test.pszPhrase));
        TServerOptions options;
        options.certificateFile = Path((std::string(test.pszFront) + ".pem").c_str());
        options.keyFile = Path((std::string(test.pszFront) + ".key").c_str());
        if (test.bFrontWantsClient) {
            // Both client.pem and front.pem chain to this CA, which is why a row can offer
            // front.pem as the client's certificate and have its name seen.
            options.clientCaFile = Path("ca.pem");
        }
        CTlsTestServer server(options, 1, SendHelloAndWaitForClose);
        ChannelPtr channel = ConnectWith(&factory, server.GetLocation());
        // Over TLS 1.3 the client has finished its handshake before the front
        // refuses its certificate: the refusal shows on the first read.
        EXPECT_EQ(test.bAccepted, channel != nullptr && ReadExactly(channel.get(), 5) == "hello");
        channel.reset();
        server.Join();
        ASSERT_EQ(1u, server.GetSides().size());
        EXPECT_EQ(test.bAccepted, server.GetSides()[0].bHandshakeDone);
        if (test.bAccepted) {
            EXPECT_EQ(test.pszClientSeen, server.GetSides()[0].clientCommonName);
        }
    }
}

// Sets a total limit for the handshake apart from a limit on silence, by a peer that keeps sending
// but does not get anywhere.
TEST_F(SslTest, HandshakeFedOneByteAtATimeEndsWithinTheLimit) {
    const std::unique_ptr<CServiceName> listenName = QuietServiceName("tcp://127.0.0.1:0");
    CTcpServer trickler(listenName.get());
    ASSERT_GT(trickler.GetPort(), 0);
    std::atomic<int> nTrickled{0};
    std::thread front([&] {
        ChannelPtr peer;
        // Accept() gives null while no client has arrived, so it is polled; if none comes, the
        // thread ends without sending anything.
        if (!WaitFor([&] {
                peer.reset(trickler.Accept());
                return peer != nullptr;
            })) {
            return;
        }
        // A handshake record header that announces 16384 bytes, then its body
        // one byte whenever the client has been silent for 100 ms, until the
        // client goes (or 15 s have passed): every wait of the client ends
        // with a byte, and the record is never complete.
        const char HEADER[] = {0x16, 0x03, 0x03, 0x40, 0x00};
        peer->Write(sizeof(HEADER), HEADER);
        // Bounds the thread, so that front.join() returns even if the client does not give up.
        const Clock::time_point deadline = Clock::now() + seconds(15);
        char buffer[4096];
        while (Clock::now() < deadline) {
            // Readable means either the client's opening message, which is read and dropped, or
            // its close, which makes Read fail and ends the loop.
            if (WaitSocket(peer->GetId(), OS_POLL_READ, 100)) {
                if (peer->Read(sizeof(buffer), buffer) < 0) {
                    break;  // the client has gone
                }
            } else if (peer->Write(1, "x") == 1) {
                nTrickled++;
            }
        }
    });

    CSslNetworkFactory factory;
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(nullptr,
              ConnectWith(&factory, "ssl://127.0.0.1:" + std::to_string(trickler.GetPort())));
    // Taken before the join, so that the time the front thread needs to end is not counted.
    const long long nElapsedMs =
        std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
    front.join();
    // More than 10 bytes at 100 ms of silence each means over a second of trickling, so the client
    // was woken again and again before it gave up.
    EXPECT_GT(nTrickled.load(), 10);
    EXPECT_GE(nElapsedMs, CSslClient::HANDSHAKE_LIMIT_MS - 100);
    // A limit started afresh by each byte would run on for as long as the trickle does and miss
    // this bound.
    EXPECT_LT(nElapsedMs, CSslClient::HANDSHAKE_LIMIT_MS + 2000);
}

TEST_F(SslTest, OrderlyCloseWritesEverythingQueuedBeforeTheSocketCloses) {
    const size_t PACKAGE = 200;
    const size_t COUNT = 1000;
    std::string received;
    CTlsTestServer server(FrontOptions(), 1, [&](SSL *pSsl) {
        // Asks for 200001 bytes when 200000 are sent, so the read ends on the close and not on the
        // count, and a surplus byte would show too.
        received = ServerRead(pSsl, COUNT * PACKAGE + 1);  // until the client has gone
    });
    CSslNetworkFactory factory;
    ChannelPtr channel = ConnectWith(&factory, server.GetLocation());
    ASSERT_NE(nullptr, channel);
    CSelectReactor reactor;
    // The session takes over the channel, hence release(). The reactor is not created in this
    // test, so its events do not drive the writing.
    CSession *pSession = new CSession(&reactor, channel.release(), 4358);
    for (size_t i = 0; i < COUNT; i++) {
        // Package i starts at offset i * 200 of the pattern, so the packages joined in order equal
        // one pattern of 200000 bytes, and a lost or swapped one shows.
        ASSERT_EQ(0, SendBytes(pSession->GetChannelProtocol(), Pattern(i * PACKAGE, PACKAGE)));
    }
    EXPECT_EQ(0, pSession->Disconnect(0));
    // Returns once the script has seen the connection close, after which received may be read from
    // this thread.
    server.Join();
    EXPECT_EQ(COUNT * PACKAGE, received.size());
    EXPECT_TRUE(received == Pattern(0, COUNT * PACKAGE));
}
