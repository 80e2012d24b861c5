#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/silentlistener.h"
#include "channeltestkit.h"
#include "network/networkfactory.h"
#include "network/servicename.h"
#include "platform/ossocket.h"
#include "tcpnetwork/tcpchannel.h"
#include "tcpnetwork/tcpclient.h"
#include "tcpnetwork/tcpserver.h"
#include "waitfor.h"

namespace {
using Clock = std::chrono::steady_clock;

// Names with port 0 print a line when parsed; keep it out of the output.
std::unique_ptr<CServiceName> Quietly(const std::string &location) {
    testing::internal::CaptureStdout();
    std::unique_ptr<CServiceName> name(new CServiceName(location.c_str()));
    testing::internal::GetCapturedStdout();
    return name;
}

// A TCP channel that counts the calls that reach the socket.
class CCountingChannel : public CTcpChannel {
public:
    explicit CCountingChannel(int nSocket) : CTcpChannel(nSocket) {}
    int m_nSocketCalls = 0;

protected:
    int ReadImp(int nSize, char *pBuffer) override {
        m_nSocketCalls++;
        return CTcpChannel::ReadImp(nSize, pBuffer);
    }
    int WriteImp(int nSize, const char *pBuffer) override {
        m_nSocketCalls++;
        return CTcpChannel::WriteImp(nSize, pBuffer);
    }
    bool DisconnectImp() override {
        m_nSocketCalls++;
        return CTcpChannel::DisconnectImp();
    }
};

class CCountingClient : public CTcpClient {
public:
    CChannel *CreateChannel(int nSocket) override { return new CCountingChannel(nSocket); }
};

// A server on a loopback port chosen by the system, and a name to reach it.
class TcpTest : public testing::Test {
protected:
    void SetUp() override {
        m_serverName = Quietly("tcp://127.0.0.1:0");
        m_server.reset(new CTcpServer(m_serverName.get()));
        ASSERT_GT(m_server->GetPort(), 0);
        m_clientName = Quietly("tcp://127.0.0.1:" + std::to_string(m_server->GetPort()));
    }

    // Connects with the client and accepts the other end.
    void ConnectPair(CClient *pClient) {
        m_client.reset(pClient->Connect(m_clientName.get()));
        ASSERT_NE(nullptr, m_client);
        AcceptPeer();
    }

    void AcceptPeer() {
        ASSERT_TRUE(WaitFor([this] {
            m_peer.reset(m_server->Accept());
            return m_peer != nullptr;
        }));
    }

    std::unique_ptr<CServiceName> m_serverName;
    std::unique_ptr<CTcpServer> m_server;
    std::unique_ptr<CServiceName> m_clientName;
    ChannelPtr m_client;
    ChannelPtr m_peer;
};
}  // namespace

TEST_F(TcpTest, AcceptWithNothingPendingReturnsNull) {
    EXPECT_GE(m_server->GetId(), 0);
    EXPECT_EQ(nullptr, m_server->Accept());
}

TEST_F(TcpTest, BytesTravelBothWaysAndNamesAreLoopback) {
    CTcpClient client;
    ConnectPair(&client);
    EXPECT_TRUE(m_client->Available());
    EXPECT_TRUE(m_client->CheckConnection());

    EXPECT_EQ(5, m_client->Write(5, "hello"));
    EXPECT_EQ("hello", ReadExactly(m_peer.get(), 5));
    EXPECT_EQ(6, m_peer->Write(6, "world!"));
    EXPECT_EQ("world!", ReadExactly(m_client.get(), 6));

    for (CChannel *pChannel : {m_client.get(), m_peer.get()}) {
        EXPECT_STREQ("127.0.0.1", pChannel->GetRemoteName());
        EXPECT_STREQ("127.0.0.1", pChannel->GetLocalName());
        EXPECT_EQ(nullptr, pChannel->GetRemoteCommonName());
    }
}

TEST_F(TcpTest, ReadThatWouldBlockReturnsZero) {
    CTcpClient client;
    ConnectPair(&client);
    char buffer[16];
    EXPECT_EQ(0, m_client->Read(sizeof(buffer), buffer));
    EXPECT_EQ(0, m_peer->Read(sizeof(buffer), buffer));
    EXPECT_TRUE(m_client->IsConnected());
}

TEST_F(TcpTest, FullSendBufferReturnsZeroAndLosesNothing) {
    CTcpClient client;
    ConnectPair(&client);
    // Bytes numbered modulo a prime, so that a lost or repeated chunk shows.
    const size_t PERIOD = 251;
    const int CHUNK = 65536;
    std::string pattern(CHUNK + PERIOD, '\0');
    for (size_t i = 0; i < pattern.size(); i++) {
        pattern[i] = static_cast<char>(i % PERIOD);
    }
    size_t nSent = 0;
    int nWritten = 0;
    // The peer reads nothing, so the socket buffers fill up within a few MB.
    while (nSent < (64u << 20) &&
           (nWritten = m_client->Write(CHUNK, pattern.data() + nSent % PERIOD)) > 0) {
        nSent += static_cast<size_t>(nWritten);
    }
    ASSERT_EQ(0, nWritten);
    ASSERT_GT(nSent, 0u);

    const std::string received = ReadExactly(m_peer.get(), nSent);
    ASSERT_EQ(nSent, received.size());
    for (size_t i = 0; i < nSent; i++) {
        ASSERT_EQ(static_cast<char>(i % PERIOD), received[i]) << "at byte " << i;
    }
    char extra;
    EXPECT_EQ(0, m_peer->Read(1, &extra));
}

TEST_F(TcpTest, PeerCloseMakesTheNextReadFail) {
    CTcpClient client;
    ConnectPair(&client);
    EXPECT_FALSE(m_peer->Disconnect());
    char buffer[16];
    int nRead = 0;
    EXPECT_TRUE(WaitFor([&] { return (nRead = m_client->Read(sizeof(buffer), buffer)) != 0; }));
    EXPECT_EQ(-1, nRead);
}

// A socket receive takes what the socket holds, up to the read-ahead size;
// reads in small pieces hand it out in order, the channel reports what it
// still holds, and bytes the peer sent before it closed come before the
// failure.
TEST_F(TcpTest, SmallReadsAreServedFromOneReceiveUntilThePeersClose) {
    CTcpClient client;
    ConnectPair(&client);
    const int TOTAL = 10007;
    const int PIECE = 100;
    std::string pattern(TOTAL, '\0');
    for (int i = 0; i < TOTAL; i++) {
        pattern[static_cast<size_t>(i)] = static_cast<char>(i % 251);
    }
    ASSERT_EQ(TOTAL, m_peer->Write(TOTAL, pattern.data()));
    EXPECT_FALSE(m_peer->Disconnect());

    std::string received;
    char buffer[PIECE];
    int nRead = 0;
    int nServedFromHeld = 0;
    ASSERT_TRUE(WaitFor([&] {
        const bool bHeld = m_client->HasHeldInput();
        nRead = m_client->Read(PIECE, buffer);
        if (nRead > 0) {
            received.append(buffer, static_cast<size_t>(nRead));
            nServedFromHeld += bHeld ? 1 : 0;
        }
        return nRead < 0;
    }));
    // The bytes came in a receive or a few, not one per piece.
    EXPECT_GE(nServedFromHeld, TOTAL / PIECE / 2);
    EXPECT_EQ(pattern, received);
    EXPECT_FALSE(m_client->HasHeldInput());
    EXPECT_EQ(-1, m_client->Read(PIECE, buffer));
}

// What a disconnected channel held is neither reported nor read.
TEST_F(TcpTest, DisconnectDropsTheHeldInput) {
    CTcpClient client;
    ConnectPair(&client);
    ASSERT_EQ(10, m_peer->Write(10, "0123456789"));
    char chByte = 0;
    ASSERT_TRUE(WaitFor([&] { return m_client->Read(1, &chByte) == 1; }));
    EXPECT_EQ('0', chByte);
    EXPECT_TRUE(m_client->HasHeldInput());
    EXPECT_FALSE(m_client->Disconnect());
    EXPECT_FALSE(m_client->HasHeldInput());
    EXPECT_EQ(-1, m_client->Read(1, &chByte));
}

TEST_F(TcpTest, WriteToClosedPeerFailsWithoutSignal) {
    // The default action of a broken-pipe signal ends the process, which
    // fails the test.
    OsDefaultBrokenPipeSignal();
    CTcpClient client;
    ConnectPair(&client);
    EXPECT_FALSE(m_peer->Disconnect());
    int nWritten = 0;
    EXPECT_TRUE(WaitFor([&] { return (nWritten = m_client->Write(4, "data")) < 0; }));
    EXPECT_EQ(-1, nWritten);
}

TEST_F(TcpTest, DisconnectedChannelNeverTouchesTheSocketAgain) {
    CCountingClient client;
    ConnectPair(&client);
    CCountingChannel *pChannel = dynamic_cast<CCountingChannel *>(m_client.get());
    ASSERT_NE(nullptr, pChannel);

    EXPECT_FALSE(pChannel->Disconnect());
    EXPECT_EQ(1, pChannel->m_nSocketCalls);
    EXPECT_FALSE(pChannel->IsConnected());
    char buffer[4];
    EXPECT_EQ(-1, pChannel->Read(sizeof(buffer), buffer));
    EXPECT_EQ(-1, pChannel->Write(4, "data"));
    EXPECT_FALSE(pChannel->Disconnect());  // the socket is not closed twice
    EXPECT_FALSE(pChannel->Available());
    EXPECT_FALSE(pChannel->CheckConnection());
    EXPECT_EQ(1, pChannel->m_nSocketCalls);
}

TEST_F(TcpTest, FactoryConnectsAndEmptyHostMeansLoopback) {
    const CServiceName noHost(("tcp://:" + std::to_string(m_server->GetPort())).c_str());
    ASSERT_STREQ("", noHost.GetHost());
    m_client.reset(CNetworkFactory::GetInstance()->Connect(&noHost));
    ASSERT_NE(nullptr, dynamic_cast<CTcpChannel *>(m_client.get()));
    AcceptPeer();
    EXPECT_EQ(3, m_client->Write(3, "abc"));
    EXPECT_EQ("abc", ReadExactly(m_peer.get(), 3));
}

TEST(TcpSockets, NoneIsDescriptorZeroWhileStandardInputIsClosed) {
    // Descriptor 0 is free, in turn, while the listening socket is made, while
    // the client connects and while the server accepts.
    enum { LISTEN, CONNECT, ACCEPT };
    for (const int nClosedStep : {LISTEN, CONNECT, ACCEPT}) {
        SCOPED_TRACE(nClosedStep);
        std::unique_ptr<CStandardInputClosed> closed;
        closed.reset(nClosedStep == LISTEN ? new CStandardInputClosed : nullptr);
        const std::unique_ptr<CServiceName> serverName = Quietly("tcp://127.0.0.1:0");
        CTcpServer server(serverName.get());
        EXPECT_NE(0, server.GetId());
        closed.reset(nClosedStep == CONNECT ? new CStandardInputClosed : nullptr);
        const std::unique_ptr<CServiceName> clientName =
            Quietly("tcp://127.0.0.1:" + std::to_string(server.GetPort()));
        ChannelPtr client(CNetworkFactory::GetInstance()->Connect(clientName.get()));
        ASSERT_NE(nullptr, client);
        EXPECT_NE(0, client->GetId());
        closed.reset(nClosedStep == ACCEPT ? new CStandardInputClosed : nullptr);
        ChannelPtr peer;
        ASSERT_TRUE(WaitFor([&] {
            peer.reset(server.Accept());
            return peer != nullptr;
        }));
        EXPECT_NE(0, peer->GetId());
    }
}

TEST(TcpClient, ClosedLoopbackPortGivesNullQuicklyAndNoOpenSocket) {
    const CRefusedPort refused;
    ASSERT_GT(refused.Port(), 0);
    const CServiceName name(("tcp://127.0.0.1:" + std::to_string(refused.Port())).c_str());
    CTcpClient client;
    const int nFdsBefore = CountOpenFds();
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(nullptr, client.Connect(&name));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(nFdsBefore, CountOpenFds());
}

TEST(TcpClient, HostThatIsNeitherAddressNorNameGivesNullItsReasonAndNoOpenSocket) {
    for (const char *pszHost : {"127.1", "127.0.0.256", "1.2.3.4.5", "0x7f.0.0.1", "front_1"}) {
        SCOPED_TRACE(pszHost);
        const CServiceName name((std::string("tcp://") + pszHost + ":39901").c_str());
        CTcpClient client;
        const int nFdsBefore = CountOpenFds();
        EXPECT_EQ(nullptr, client.Connect(&name));
        EXPECT_EQ(std::string(pszHost) + " is neither an IPv4 address nor a host name",
                  client.GetFailure());
        EXPECT_EQ(nFdsBefore, CountOpenFds());
    }
}

// The name is resolved by the system's resolver (localhost from the hosts
// file), at the attempt, on the connecting thread.
TEST_F(TcpTest, HostNameIsResolvedAtTheAttempt) {
    const std::unique_ptr<CServiceName> name =
        Quietly("tcp://localhost:" + std::to_string(m_server->GetPort()));
    CTcpClient client;
    m_client.reset(client.Connect(name.get()));
    ASSERT_NE(nullptr, m_client);
    AcceptPeer();
    EXPECT_EQ(5, m_client->Write(5, "hello"));
    EXPECT_EQ("hello", ReadExactly(m_peer.get(), 5));
}

TEST(TcpClient, RefusedAttemptGivesTheAddressAndTheSystemsText) {
    const CRefusedPort refused;
    ASSERT_GT(refused.Port(), 0);
    const CServiceName name(("tcp://127.0.0.1:" + std::to_string(refused.Port())).c_str());
    CTcpClient client;
    EXPECT_EQ(nullptr, client.Connect(&name));
    EXPECT_EQ(
        std::string("connecting to 127.0.0.1: ") + OsSocketErrorText(OsConnectionRefusedError()),
        client.GetFailure());
}

// An attempt that hangs gives up once its abandon flag is set from another
// thread, says so, and leaves no socket open (nor a hanging attempt).
TEST(TcpClient, AbandonedAttemptGivesUpSaysSoAndLeavesNoOpenSocket) {
    CSilentListener listener(0);
    listener.FillQueue();
    const int nHanging = listener.CountHangingAttempts();
    const CServiceName name(("tcp://127.0.0.1:" + std::to_string(listener.GetPort())).c_str());
    CTcpClient client;
    std::atomic<bool> bAbandon{false};
    client.SetAbandonFlag(&bAbandon);
    const int nFdsBefore = CountOpenFds();
    std::thread abandoner([&] {
        WaitFor([&] { return listener.CountHangingAttempts() == nHanging + 1; });
        bAbandon = true;
    });
    EXPECT_EQ(nullptr, client.Connect(&name));
    abandoner.join();
    EXPECT_EQ(std::string("connecting to 127.0.0.1: ") + CClient::ABANDONED_FAILURE,
              client.GetFailure());
    EXPECT_EQ(nFdsBefore, CountOpenFds());
    EXPECT_EQ(nHanging, listener.CountHangingAttempts());
}

// The reports go to standard output; a death test watches standard error.
static void StdoutToStderr() {
    OsStandardOutputToError();
}

TEST(TcpClientDeathTest, PortZeroIsInvalidPort) {
    std::unique_ptr<CServiceName> name = Quietly("tcp://127.0.0.1:0");
    CTcpClient client;
    EXPECT_DEATH((StdoutToStderr(), client.Connect(name.get())),
                 "DesignError:Invalid port in line");
}
