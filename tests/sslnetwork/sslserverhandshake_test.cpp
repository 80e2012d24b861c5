// The server's TLS handshake on a reactor: a client of the library with a
// certificate gets a channel naming it, and bytes that are not TLS or a
// client that stays silent past the limit (on a stepped clock) end it with
// the reason and the socket closed.
#include "sslnetwork/sslserverhandshake.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "channeltestkit.h"
#include "event/callhandler.h"
#include "event/selectreactor.h"
#include "network/client.h"
#include "network/servicename.h"
#include "platform/ossocket.h"
#include "sslnetwork/sslnetworkfactory.h"
#include "sslnetwork/sslservercontext.h"
#include "sslnetwork/tlstestkit.h"
#include "steppedclock.h"
#include "waitfor.h"

namespace {

// Owns the handshake under way and keeps its end; the handshake is destroyed
// inside its own call, as its owners do.
class CHandshakeOwner : public CSslHandshakeCallback {
public:
    void Own(CSslServerHandshake *pHandshake) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_pHandshake.reset(pHandshake);
    }
    void OnHandshakeDone(CSslServerHandshake *pHandshake, CChannel *pChannel,
                         const std::string &sFailure) override {
        std::lock_guard<std::mutex> guard(m_lock);
        EXPECT_EQ(m_pHandshake.get(), pHandshake);
        m_pHandshake.reset();
        m_pChannel.reset(pChannel);
        m_failure = sFailure;
        m_bDone = true;
    }
    bool IsDone() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_bDone;
    }
    // Forgets the last end, for another handshake.
    void Reset() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_pChannel.reset();
        m_failure.clear();
        m_bDone = false;
    }
    // After IsDone.
    CChannel *GetChannel() { return m_pChannel.get(); }
    const std::string &GetFailure() const { return m_failure; }

private:
    std::mutex m_lock;
    std::unique_ptr<CSslServerHandshake> m_pHandshake;
    ChannelPtr m_pChannel;
    std::string m_failure;
    bool m_bDone = false;
};

class SslServerHandshakeTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_pki.IsReady()) << m_pki.GetError();
        std::string error;
        ASSERT_TRUE(m_context.Load(m_pki.Path("front.pem"), m_pki.Path("front.key"),
                                   m_pki.Path("ca.pem"), &error))
            << error;
        unsigned int nLoopback = 0;
        unsigned short nPort = 0;
        ASSERT_TRUE(OsParseIpv4("127.0.0.1", &nLoopback));
        ASSERT_TRUE(OsBind(m_nListen, nLoopback, 0) && OsListen(m_nListen, 5) &&
                    OsGetSockName(m_nListen, nullptr, &nPort));
        m_nPort = nPort;
        ASSERT_TRUE(m_reactor.Create());
    }
    void TearDown() override {
        m_reactor.Stop();
        m_reactor.Join();
    }
    ~SslServerHandshakeTest() override { OsCloseSocket(m_nListen); }

    // A plain TCP connection to the listening port, not yet accepted.
    OsSocket ConnectPlain() {
        const OsSocket nSocket = OsCreateTcpSocket();
        unsigned int nLoopback = 0;
        OsParseIpv4("127.0.0.1", &nLoopback);
        EXPECT_EQ(0, OsConnect(nSocket, nLoopback, static_cast<unsigned short>(m_nPort)));
        return nSocket;
    }
    // Accepts the waiting connection and starts the server's handshake on
    // it, on the reactor's thread.
    void AcceptAndStart() {
        const OsSocket nAccepted = OsAccept(m_nListen, nullptr, nullptr);
        ASSERT_NE(OS_INVALID_SOCKET, nAccepted);
        m_caller.Run([&] {
            CSslServerHandshake *pHandshake =
                m_context.StartHandshake(&m_reactor, nAccepted, &m_owner);
            ASSERT_NE(nullptr, pHandshake);
            m_owner.Own(pHandshake);
            m_reactor.RegisterIO(pHandshake);
        });
    }

    const CTestPki &m_pki = CTestPki::Get();
    CSslServerContext m_context;
    OsSocket m_nListen = OsCreateTcpSocket();
    int m_nPort = 0;
    CSteppedClock m_clock;
    CSelectReactor m_reactor{&m_clock};
    CCallHandler m_caller{&m_reactor};
    CHandshakeOwner m_owner;
};

}  // namespace

TEST_F(SslServerHandshakeTest, AClientWithACertificateGetsAChannelNamingIt) {
    CSslNetworkFactory factory;
    ASSERT_EQ(0, factory.SetCertificateFiles(m_pki.Path("client.pem").c_str(),
                                             m_pki.Path("client.key").c_str(),
                                             m_pki.Path("ca.pem").c_str(), KEY_PHRASE));
    const CServiceName name(("ssl://127.0.0.1:" + std::to_string(m_nPort)).c_str());
    ChannelPtr clientChannel;
    // The client's handshake blocks its thread until the server's has run.
    std::thread client([&] {
        std::unique_ptr<CClient> pClient(factory.CreateClient(&name));
        clientChannel.reset(pClient->Connect(&name));
    });
    AcceptAndStart();
    client.join();
    ASSERT_TRUE(WaitFor([&] { return m_owner.IsDone(); }));
    ASSERT_NE(nullptr, m_owner.GetChannel()) << m_owner.GetFailure();
    ASSERT_NE(nullptr, m_owner.GetChannel()->GetRemoteCommonName());
    EXPECT_STREQ("client.test", m_owner.GetChannel()->GetRemoteCommonName());
    ASSERT_NE(nullptr, clientChannel);
    EXPECT_STREQ("front.test", clientChannel->GetRemoteCommonName());
    ASSERT_EQ(5, clientChannel->Write(5, "hello"));
    EXPECT_EQ("hello", ReadExactly(m_owner.GetChannel(), 5));
}

TEST_F(SslServerHandshakeTest, APeerThatIsNotATlsClientEndsItWithTheReason) {
    struct TCase {
        const char *pszWhat;
        const char *pszSent;
        unsigned int nAdvanceMs;
        const char *pszFailure;
    };
    const TCase CASES[] = {
        {"plain text", "GET / HTTP/1.0\r\n\r\n", 0, "TLS handshake failed: error:"},
        {"silence up to the limit", "", CSslServerHandshake::HANDSHAKE_LIMIT_MS,
         "TLS handshake not finished within 5 s"},
    };
    for (const TCase &test : CASES) {
        SCOPED_TRACE(test.pszWhat);
        m_owner.Reset();
        const OsSocket nClient = ConnectPlain();
        const std::string sent = test.pszSent;
        if (!sent.empty()) {
            ASSERT_EQ(static_cast<int>(sent.size()),
                      OsSend(nClient, sent.data(), static_cast<int>(sent.size())));
        }
        const int nFdsBefore = CountOpenFds();
        AcceptAndStart();
        m_clock.Advance(test.nAdvanceMs);
        ASSERT_TRUE(WaitFor([&] { return m_owner.IsDone(); }));
        EXPECT_EQ(nullptr, m_owner.GetChannel());
        EXPECT_EQ(0u, m_owner.GetFailure().find(test.pszFailure)) << m_owner.GetFailure();
        // The accepted socket is closed again.
        EXPECT_EQ(nFdsBefore, CountOpenFds());
        OsCloseSocket(nClient);
    }
}
