#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "channelprotocol/session.h"
#include "channeltestkit.h"
#include "event/callhandler.h"
#include "event/selectreactor.h"
#include "ftdcprotocol/nameserversession.h"
#include "ftdcprotocol/nameserversessionfactory.h"
#include "ftdcprotocol/stringpackage.h"
#include "monitorrecorder.h"
#include "network/channel.h"
#include "network/networkfactory.h"
#include "network/servicename.h"
#include "tcpnetwork/tcpserver.h"
#include "utility/monitor.h"
#include "waitfor.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

const char FAR_FRONT[] = "tcp://127.0.0.9:9";  // registered, never connected to

// A channel does not close its socket when destroyed; its owner disconnects.
struct CChannelCloser {
    void operator()(CChannel *pChannel) const {
        pChannel->Disconnect();
        delete pChannel;
    }
};
typedef std::unique_ptr<CChannel, CChannelCloser> ChannelPtr;

// Port 0 is reported on standard output when a name is parsed; keep it quiet.
std::unique_ptr<CServiceName> AnyLoopbackPort() {
    testing::internal::CaptureStdout();
    std::unique_ptr<CServiceName> pName(new CServiceName("tcp://127.0.0.1:0"));
    testing::internal::GetCapturedStdout();
    return pName;
}

std::string LoopbackLocation(int nPort) {
    return "tcp://127.0.0.1:" + std::to_string(nPort);
}

// Waits until the peer's close shows on a channel read by this thread, then
// closes that end too, as a name server does (where the system does not tell
// what the peer acknowledged, an orderly close waits for it).
bool PeerCloses(CChannel *pChannel) {
    const bool bClosed = WaitFor([&] {
        char szBuffer[64];
        return pChannel->Read(sizeof(szBuffer), szBuffer) < 0;
    });
    pChannel->Disconnect();
    return bClosed;
}

// A loopback listener for building connected channel pairs on the test thread.
class CLoopbackListener {
public:
    CLoopbackListener() : m_pName(AnyLoopbackPort()), m_server(m_pName.get()) {}

    // The client end (for a session, which takes it) and the accepted end.
    CChannel *Connect(ChannelPtr *pServerEnd) {
        const std::string location = LoopbackLocation(m_server.GetPort());
        CServiceName name(location.c_str());
        CChannel *pClient = CNetworkFactory::GetInstance()->Connect(&name);
        EXPECT_NE(nullptr, pClient);
        CChannel *pAccepted = nullptr;
        EXPECT_TRUE(WaitFor([&] { return (pAccepted = m_server.Accept()) != nullptr; }));
        pServerEnd->reset(pAccepted);
        return pClient;
    }

private:
    std::unique_ptr<CServiceName> m_pName;
    CTcpServer m_server;
};

// A package holding the bytes, as the string layer hands it up.
void FillPackage(CPackage *pPackage, const std::string &bytes) {
    pPackage->Allocate(static_cast<int>(bytes.size()), 0);
    char *pData = pPackage->AllocateMax();
    if (!bytes.empty()) {
        bytes.copy(pData, bytes.size());
    }
}

// A factory whose front sessions are plain sessions.
class CTestFactory : public CNameServerSessionFactory {
public:
    explicit CTestFactory(CReactor *pReactor) : CNameServerSessionFactory(pReactor, 1) {}

    std::vector<std::string> Fronts() const { return GetConnector()->GetLocations(); }
    bool NameServerPassRunning() const { return GetNameServerConnector()->InPass(); }
    // Whether timer 1 is set: from the end of a front pass, for the
    // name-server pass 5 s later, until it fires.
    bool IsTimerSet() const { return m_bTimerSet; }

    int HandleEvent(int nEventId, int nParam, void *pParam) override {
        const int nResult = CNameServerSessionFactory::HandleEvent(nEventId, nParam, pParam);
        if (nEventId == EVENT_RECONNECT_LATER && IsNameServerMode()) {
            m_bTimerSet = true;
        }
        return nResult;
    }
    void OnTimer(int nTimerId) override {
        if (nTimerId == TIMER_CONNECT) {
            m_bTimerSet = false;
        }
        CNameServerSessionFactory::OnTimer(nTimerId);
    }

    std::atomic<int> m_nCreated{0};

protected:
    CSession *CreateSession(CChannel *pChannel, int /*nId*/) override {
        m_nCreated++;
        return new CSession(GetReactor(), pChannel, 4358);
    }

private:
    bool m_bTimerSet = false;  // the reactor thread's only
};

}  // namespace

// ---------------------------------------------------------------------------
// The text package.

TEST(NameServerText, PackageEndsAtItsFirstNulAndIsBoundedTo1024Bytes) {
    struct TCase {
        std::string bytes;
        int nExpected;
    };
    const TCase cases[] = {
        {std::string("tcp://1.2.3.4:5\0", 16), 16},
        {std::string("\0", 1), 1},
        {std::string("ab\0cd\0", 6), 3},
        {"abc", -1},
        {"", -1},
        {std::string(1023, 'x') + std::string(1, '\0'), 1024},
        {std::string(1024, 'x'), -1},
        {std::string(1024, 'x') + std::string(1, '\0'), -2},
        // A complete text is taken whatever follows it.
        {std::string(5, 'x') + std::string(1, '\0') + std::string(1019, 'y'), 6},
        {std::string(1023, 'x') + std::string(1, '\0') + std::string(3000, 'y'), 1024},
        {std::string(2000, 'x'), -2},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.bytes.size()));
        CPackage data;
        FillPackage(&data, c.bytes);
        CStringPackage package;
        package.Attach(&data);
        EXPECT_EQ(c.nExpected, package.ValidPackage());
        // A complete text narrows the window to itself, its NUL included.
        EXPECT_EQ(c.nExpected > 0 ? c.nExpected : static_cast<int>(c.bytes.size()),
                  package.Length());
        EXPECT_EQ(0, package.GetActiveID());
    }
}

// ---------------------------------------------------------------------------
// The factory's text handler, called directly on a reactor that is not
// running: what it posts stays queued and is dropped with the factory.

namespace {

class NameServerTextTest : public testing::Test {
protected:
    void SetUp() override { m_factory.AddConnectAddress(FAR_FRONT, 0); }

    // Hands the reply to the handler with a fresh session, as the session
    // would; the session is gone afterwards.
    void Reply(const std::string &bytes) {
        CNameServerSession *pSession =
            new CNameServerSession(&m_reactor, m_listener.Connect(&m_peer));
        CPackage package;
        FillPackage(&package, bytes);
        EXPECT_EQ(-1, m_factory.HandleText(&package, pSession));
    }

    CSelectReactor m_reactor;
    CTestFactory m_factory{&m_reactor};
    CLoopbackListener m_listener;
    ChannelPtr m_peer;
};

}  // namespace

TEST_F(NameServerTextTest, ReplyReplacesTheFrontsWithItsLinesInOrderAndClosesTheSession) {
    struct TCase {
        const char *pszName;
        std::string bytes;
        std::vector<std::string> fronts;
    };
    const TCase cases[] = {
        {"two fronts, CR LF",
         std::string("tcp://127.0.0.1:2001\r\nssl://127.0.0.1:2002\0", 43),
         {"tcp://127.0.0.1:2001", "ssl://127.0.0.1:2002"}},
        {"empty lines between",
         std::string("\r\n\ntcp://127.0.0.1:2002\r\r\n\ntcp://127.0.0.1:2001\n\0", 49),
         {"tcp://127.0.0.1:2002", "tcp://127.0.0.1:2001"}},
        {"last line without a line end", "tcp://127.0.0.1:2003", {"tcp://127.0.0.1:2003"}},
        {"line ends only", std::string("\r\n\r\n\n\r\0", 7), {}},
        {"nothing but the NUL", std::string("\0", 1), {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.pszName);
        m_factory.AddConnectAddress(FAR_FRONT, 0);
        Reply(c.bytes);
        EXPECT_EQ(c.fronts, m_factory.Fronts());
        // The handler closed the name server's connection.
        EXPECT_TRUE(PeerCloses(m_peer.get()));
    }
}

TEST_F(NameServerTextTest, MalformedLinesAreSkippedAndTheGoodOnesAroundThemKept) {
    struct TCase {
        const char *pszLine;
        bool bKept;
        const char *pszRegistered = nullptr;  // when kept and not the line itself
    };
    const TCase cases[] = {
        {"tcp://127.0.0.1:1", true},
        {"tcp://127.0.0.1:1  ", true, "tcp://127.0.0.1:1"},
        {"tcp://127.0.0.1:1\t", true, "tcp://127.0.0.1:1"},
        {"tcp://1.2.3.4:5/rest \t ", true, "tcp://1.2.3.4:5/rest"},
        {" \t ", false},
        {"ssl://1.2.3.4:65535", true},
        {"tcp://1.2.3.4:5/rest", true},
        {"tcp://localhost:1", true},
        {"tcp://1.2.3.4:0", false},
        {"tcp://1.2.3.4:70000", false},
        {"tcp://1.2.3.4:65536", false},
        {"tcp://1.2.3.4:99999999999999999999", false},
        {"tcp://1.2.3.4:-5", false},
        {"tcp://1.2.3.4: 5", false},
        {"tcp://1.2.3.4:12x", false},
        {"tcp://1.2.3.4:", false},
        {"tcp://1.2.3.4", false},
        {"tcp://1.2.3.4/x:5", false},
        {"tcp://:5", false},
        {"tcp://1.2.3:5", false},
        {"ssl://256.1.1.1:5", false},
        {"udp://1.2.3.4:5", false},
        {"TCP://1.2.3.4:5", false},
        {"tcp:1.2.3.4:5", false},
        {"tcp:/1.2.3.4:5", false},
        {" tcp://1.2.3.4:5", false},
        {"tcp://", false},
        {"://1.2.3.4:5", false},
        {"garbage", false},
    };
    const std::string before = "tcp://127.0.0.1:1001";
    const std::string after = "ssl://127.0.0.1:1002/x";
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.pszLine);
        Reply(before + "\r\n" + c.pszLine + "\n" + after + std::string(1, '\0'));
        std::vector<std::string> expected{before};
        if (c.bKept) {
            expected.push_back(c.pszRegistered != nullptr ? c.pszRegistered : c.pszLine);
        }
        expected.push_back(after);
        EXPECT_EQ(expected, m_factory.Fronts());
    }
}

// ---------------------------------------------------------------------------
// The name-server session on a running reactor, fed through a real socket.

namespace {

class CRecordingTextHandler : public CNameServerTextHandler {
public:
    int HandleText(CPackage *pPackage, CNameServerSession *pSession) override {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_texts.emplace_back(pPackage->Data(), pPackage->Length());
        }
        if (m_bDisconnect) {
            pSession->Disconnect(SESSION_REASON_ORDERLY);
            return -1;
        }
        return 0;
    }
    std::vector<std::string> Texts() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_texts;
    }
    bool m_bDisconnect = false;

private:
    std::mutex m_lock;
    std::vector<std::string> m_texts;
};

class CRecordingCallback : public CSessionCallback {
public:
    void OnSessionConnected(CSession * /*pSession*/) override {}
    void OnSessionDisconnected(CSession * /*pSession*/, int nReason) override {
        m_nReason = nReason;
    }
    void OnSessionWarning(CSession * /*pSession*/, int /*nEventId*/, int /*nParam*/) override {}
    std::atomic<int> m_nReason{-1};  // -1 while connected
};

class NameServerSessionTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_reactor.Create());
        CChannel *pClient = m_listener.Connect(&m_peer);
        m_nSocket = pClient->GetId();
        RunOnReactor([&] {
            m_pSession = new CNameServerSession(&m_reactor, pClient);
            m_pSession->SetTextHandler(&m_handler);
            m_pSession->SetCallback(&m_callback);
            m_reactor.RegisterIO(m_pSession);
        });
    }
    void TearDown() override {
        m_reactor.Stop();
        m_reactor.Join();
        if (m_callback.m_nReason == -1) {
            delete m_pSession;
        }
    }
    void RunOnReactor(std::function<void()> call) { m_caller.Run(call); }
    void Send(const std::string &bytes) {
        ASSERT_EQ(static_cast<int>(bytes.size()),
                  m_peer->Write(static_cast<int>(bytes.size()), bytes.data()));
    }
    // The session has read everything sent so far off its socket.
    bool AllRead() {
        return WaitFor([&] { return OsBytesToRead(m_nSocket) == 0; });
    }

    CSelectReactor m_reactor;
    CCallHandler m_caller{&m_reactor};
    CLoopbackListener m_listener;
    ChannelPtr m_peer;
    CRecordingTextHandler m_handler;
    CRecordingCallback m_callback;
    CNameServerSession *m_pSession = nullptr;  // owned by itself once registered
    int m_nSocket = -1;
};

}  // namespace

TEST_F(NameServerSessionTest, TextSplitAcrossTwoReadsIsHandledOnceWhenItsNulArrives) {
    Send("tcp://127.0.0.1:1");
    ASSERT_TRUE(AllRead());
    RunOnReactor([] {});
    EXPECT_TRUE(m_handler.Texts().empty());
    Send(std::string("2345\r\n\0", 7));
    ASSERT_TRUE(WaitFor([&] { return !m_handler.Texts().empty(); }));
    ASSERT_TRUE(AllRead());
    RunOnReactor([] {});
    EXPECT_EQ(std::vector<std::string>{std::string("tcp://127.0.0.1:12345\r\n\0", 24)},
              m_handler.Texts());
    EXPECT_EQ(-1, m_callback.m_nReason);
}

TEST_F(NameServerSessionTest, NameServerSilentFor5sIsGivenUpAsAReadTimeout) {
    const Clock::time_point start = Clock::now();
    ASSERT_TRUE(WaitFor([&] { return m_callback.m_nReason != -1; }, seconds(10)));
    EXPECT_EQ(SESSION_REASON_READ_TIMEOUT, m_callback.m_nReason);
    EXPECT_GE(Clock::now() - start, milliseconds(4500));
    EXPECT_TRUE(PeerCloses(m_peer.get()));
}

TEST_F(NameServerSessionTest, HandlerThatDisconnectsStopsTheReadingOfThatInput) {
    m_handler.m_bDisconnect = true;
    Send(std::string("first\0second\0", 13));
    ASSERT_TRUE(PeerCloses(m_peer.get()));
    // The socket closes just before the callback hears of it.
    EXPECT_TRUE(WaitFor([&] { return m_callback.m_nReason == SESSION_REASON_ORDERLY; }));
    EXPECT_EQ(std::vector<std::string>{std::string("first\0", 6)}, m_handler.Texts());
}

// The name server's reply and more bytes after it arrive in one read, more
// than a text may hold in all: the reply is taken.
TEST_F(NameServerSessionTest, ReplyFollowedByMoreBytesInTheSameReadIsTaken) {
    m_handler.m_bDisconnect = true;
    const std::string reply("tcp://127.0.0.1:12345\r\n\0", 24);
    Send(reply + std::string(1500, 'y'));
    ASSERT_TRUE(PeerCloses(m_peer.get()));
    EXPECT_TRUE(WaitFor([&] { return m_callback.m_nReason == SESSION_REASON_ORDERLY; }));
    EXPECT_EQ(std::vector<std::string>{reply}, m_handler.Texts());
}

namespace {

struct TLimitCase {
    std::string bytes;
    int nReason;  // -1: handled, still connected
};

class NameServerSessionLimitTest : public NameServerSessionTest,
                                   public testing::WithParamInterface<TLimitCase> {};

}  // namespace

// A text that can never be completed ends the session as a bad package.
TEST_P(NameServerSessionLimitTest, TextOverTheLimitDisconnectsAndOneAtTheLimitIsHandled) {
    const TLimitCase &c = GetParam();
    Send(c.bytes);
    if (c.nReason == -1) {
        EXPECT_TRUE(
            WaitFor([&] { return m_handler.Texts() == std::vector<std::string>{c.bytes}; }));
    } else {
        EXPECT_TRUE(PeerCloses(m_peer.get()));
        EXPECT_TRUE(m_handler.Texts().empty());
    }
    EXPECT_TRUE(WaitFor([&] { return m_callback.m_nReason == c.nReason; }));
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, NameServerSessionLimitTest,
    testing::Values(TLimitCase{std::string(1023, 'x') + std::string(1, '\0'), -1},
                    TLimitCase{std::string(1024, 'x') + std::string(1, '\0'),
                               SESSION_REASON_BAD_FRAMING},
                    TLimitCase{std::string(3000, 'x'), SESSION_REASON_BAD_FRAMING}));

// ---------------------------------------------------------------------------
// The factory's cycle, end to end on loopback.

namespace {

// A loopback server run by a thread of its own: it holds the connections it
// accepts (a front), answers each with a text and holds it until the peer
// closes (a name server), or closes each at once.
class CStubServer {
public:
    enum TMode { HOLD, ANSWER, CLOSE };

    explicit CStubServer(TMode mode, const std::string &reply = "")
        : m_mode(mode),
          m_reply(reply),
          m_pName(AnyLoopbackPort()),
          m_server(m_pName.get()),
          m_thread([this] { Run(); }) {}
    ~CStubServer() {
        m_bStop = true;
        m_thread.join();
        for (CChannel *pChannel : m_open) {
            CChannelCloser()(pChannel);
        }
    }

    std::string Location() const { return LoopbackLocation(m_server.GetPort()); }
    int GetPort() const { return m_server.GetPort(); }

    std::atomic<int> m_nAccepted{0};
    std::atomic<int> m_nClosedByPeer{0};

private:
    void Run() {
        while (!m_bStop) {
            if (CChannel *pChannel = m_server.Accept()) {
                m_nAccepted++;
                if (m_mode == CLOSE) {
                    CChannelCloser()(pChannel);
                } else {
                    if (m_mode == ANSWER) {
                        pChannel->Write(static_cast<int>(m_reply.size()), m_reply.data());
                    }
                    m_open.push_back(pChannel);
                }
            }
            for (size_t i = 0; i < m_open.size();) {
                char szBuffer[64];
                if (m_open[i]->Read(sizeof(szBuffer), szBuffer) < 0) {
                    m_nClosedByPeer++;
                    CChannelCloser()(m_open[i]);
                    m_open.erase(m_open.begin() + static_cast<long>(i));
                } else {
                    i++;
                }
            }
            std::this_thread::sleep_for(milliseconds(1));
        }
    }

    const TMode m_mode;
    const std::string m_reply;
    std::unique_ptr<CServiceName> m_pName;
    CTcpServer m_server;
    std::vector<CChannel *> m_open;  // the server thread's only
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

// Records the texts of the "Connect" monitor reports, from any thread.
class CConnectSink : public CMonitorRecorder {
public:
    // How many reports read exactly "Connect 5 <text>".
    int Count(const std::string &text) { return CMonitorRecorder::Count("Connect 5 " + text); }
    // The position of the first such report, -1 without one.
    int Position(const std::string &text) {
        const std::vector<std::string> texts = Texts();
        const auto it = std::find(texts.begin(), texts.end(), "Connect 5 " + text);
        return it != texts.end() ? static_cast<int>(it - texts.begin()) : -1;
    }
};

std::string Attempt(int nPort, bool bFailed) {
    return "Connect to 127.0.0.1:" + std::to_string(nPort) + (bFailed ? " Error" : "");
}

class NameServerFactoryTest : public testing::Test {
protected:
    void SetUp() override {
        m_pSink = new CConnectSink;
        SetMonitorSink(m_pSink);
        SetMonitorLevel(5);
        ASSERT_TRUE(m_reactor.Create());
    }
    // The factory stops once the main reactor has: a connection result then
    // runs at once on the connect thread instead of waiting for a dead loop.
    void TearDown() override {
        m_reactor.Stop();
        m_reactor.Join();
        m_pFactory->Stop();
        m_pFactory.reset();
        m_servers.clear();
        SetMonitorSink(nullptr);
        SetMonitorLevel(0);
    }
    void RunOnReactor(std::function<void()> call) { m_caller.Run(call); }
    CStubServer &Server(CStubServer::TMode mode, const std::string &reply = "") {
        m_servers.emplace_back(new CStubServer(mode, reply));
        return *m_servers.back();
    }
    void Start() {
        RunOnReactor([&] { m_pFactory->Start(); });
    }
    bool InNameServerMode() {
        bool bMode = false;
        RunOnReactor([&] { bMode = m_pFactory->IsNameServerMode(); });
        return bMode;
    }
    // Timer 1 as it fires in name-server mode, without its 5 s wait; nothing
    // while it is not set. Fired at any other moment, it would start passes
    // the factory never starts: a second name-server pass between an answer
    // and the end of its pass, whose connection the front pass then takes.
    void FireTimer() {
        RunOnReactor([&] {
            if (m_pFactory->IsTimerSet()) {
                m_pFactory->OnTimer(CSessionFactory::TIMER_CONNECT);
            }
        });
    }

    CSelectReactor m_reactor;
    CCallHandler m_caller{&m_reactor};
    std::unique_ptr<CTestFactory> m_pFactory{new CTestFactory(&m_reactor)};
    std::vector<std::unique_ptr<CStubServer>> m_servers;
    CConnectSink *m_pSink = nullptr;  // owned by the monitor
};

}  // namespace

TEST_F(NameServerFactoryTest, EmptyFrontPassAsksTheNameServer5sLaterAndConnectsToItsFront) {
    CStubServer &front = Server(CStubServer::HOLD);
    CStubServer &nameServer =
        Server(CStubServer::ANSWER, front.Location() + "\r\n" + std::string(1, '\0'));
    m_pFactory->AddNameServer(nameServer.Location().c_str());

    const Clock::time_point start = Clock::now();
    Start();
    EXPECT_TRUE(InNameServerMode());
    ASSERT_TRUE(WaitFor([&] { return m_pFactory->m_nCreated == 1; }, seconds(10)));
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, milliseconds(4500));
    EXPECT_LT(elapsed, milliseconds(8000));

    EXPECT_EQ(1, nameServer.m_nAccepted);
    EXPECT_TRUE(WaitFor([&] { return front.m_nAccepted == 1; }));
    // The factory closed the name server's connection once it had answered.
    EXPECT_TRUE(WaitFor([&] { return nameServer.m_nClosedByPeer == 1; }));
    RunOnReactor([&] {
        EXPECT_EQ(std::vector<std::string>{front.Location()}, m_pFactory->Fronts());
        EXPECT_FALSE(m_pFactory->IsNameServerMode());
        EXPECT_EQ(nullptr, m_pFactory->GetNameServerSession());
        EXPECT_EQ(1, m_pFactory->GetSessionCount());
    });
}

namespace {

struct TNoAnswerCase {
    const char *pszName;
    CStubServer::TMode nMode;
    bool bGivenUp;  // the factory closes it after 5 s of silence
};

void PrintTo(const TNoAnswerCase &c, std::ostream *pStream) {
    *pStream << c.pszName;
}

class NameServerNoAnswerTest : public NameServerFactoryTest,
                               public testing::WithParamInterface<TNoAnswerCase> {};

}  // namespace

// A name server that closes without answering, or accepts and never answers,
// is forgotten, and the cycle goes on with the fronts still registered.
TEST_P(NameServerNoAnswerTest, IsForgottenAndTheCycleGoesOn) {
    const CRefusedPort refusedFront;
    const int nFront = refusedFront.Port();
    CStubServer &nameServer = Server(GetParam().nMode);
    m_pFactory->AddConnectAddress(LoopbackLocation(nFront).c_str(), 0);
    m_pFactory->AddNameServer(nameServer.Location().c_str());
    Start();
    ASSERT_TRUE(WaitFor([&] { return m_pSink->Count(Attempt(nFront, true)) == 1; }));
    ASSERT_TRUE(WaitFor([&] { return InNameServerMode(); }));

    // Its end switches back to the fronts at once, which are still registered.
    const Clock::time_point start = Clock::now();
    FireTimer();
    ASSERT_TRUE(WaitFor([&] { return m_pSink->Count(Attempt(nFront, true)) == 2; }, seconds(10)));
    EXPECT_EQ(1, nameServer.m_nAccepted);
    if (GetParam().bGivenUp) {
        EXPECT_GE(Clock::now() - start, milliseconds(4500));
        EXPECT_TRUE(WaitFor([&] { return nameServer.m_nClosedByPeer == 1; }));
    }
    EXPECT_TRUE(WaitFor([&] { return InNameServerMode(); }));
    RunOnReactor([&] {
        EXPECT_EQ(nullptr, m_pFactory->GetNameServerSession());
        EXPECT_FALSE(m_pFactory->NameServerPassRunning());
        EXPECT_EQ(std::vector<std::string>{LoopbackLocation(nFront)}, m_pFactory->Fronts());
    });

    // The next name-server pass is not blocked by the forgotten session.
    FireTimer();
    EXPECT_TRUE(WaitFor([&] { return nameServer.m_nAccepted == 2; }));
    EXPECT_TRUE(WaitFor([&] { return m_pSink->Count(Attempt(nFront, true)) == 3; }, seconds(10)));
    EXPECT_EQ(0, m_pFactory->m_nCreated);
}

INSTANTIATE_TEST_SUITE_P(
    NameServers, NameServerNoAnswerTest,
    testing::Values(TNoAnswerCase{"ClosesWithoutAnswering", CStubServer::CLOSE, false},
                    TNoAnswerCase{"NeverAnswers", CStubServer::HOLD, true}),
    [](const testing::TestParamInfo<TNoAnswerCase> &info) { return info.param.pszName; });

TEST_F(NameServerFactoryTest, RefusedNameServerIsSkippedAndTheNextOneAnswers) {
    const CRefusedPort refusedFront;
    const int nFront = refusedFront.Port();
    const CRefusedPort refusedNameServer;
    const int nRefused = refusedNameServer.Port();
    CStubServer &front = Server(CStubServer::HOLD);
    CStubServer &nameServer = Server(CStubServer::ANSWER, front.Location() + std::string(1, '\0'));
    m_pFactory->AddConnectAddress(LoopbackLocation(nFront).c_str(), 0);
    m_pFactory->AddNameServer(LoopbackLocation(nRefused).c_str());
    m_pFactory->AddNameServer(nameServer.Location().c_str());
    Start();
    // The failed front attempt also shows that the connect thread has seeded
    // the C library's generator, which nothing calls from here on but the pass.
    ASSERT_TRUE(WaitFor([&] { return m_pSink->Count(Attempt(nFront, true)) == 1; }));
    ASSERT_TRUE(WaitFor([&] { return InNameServerMode(); }));

    // A pass starts at a random rotation of its entries: seed the generator so
    // that the rotation is even and the refused name server comes first.
    unsigned int nSeed = 1;
    for (;; nSeed++) {
        std::srand(nSeed);
        if (std::rand() % 2 == 0) {
            break;
        }
    }
    RunOnReactor([&] {
        std::srand(nSeed);
        m_pFactory->OnTimer(CSessionFactory::TIMER_CONNECT);
    });
    ASSERT_TRUE(WaitFor([&] { return m_pFactory->m_nCreated == 1; }));
    EXPECT_TRUE(WaitFor([&] { return front.m_nAccepted == 1; }));
    const int nRefusedAt = m_pSink->Position(Attempt(nRefused, true));
    const int nAnsweredAt = m_pSink->Position(Attempt(nameServer.GetPort(), false));
    EXPECT_NE(-1, nRefusedAt);
    EXPECT_LT(nRefusedAt, nAnsweredAt);
    RunOnReactor(
        [&] { EXPECT_EQ(std::vector<std::string>{front.Location()}, m_pFactory->Fronts()); });
}

// A name server registered from another thread while the passes run (the
// list is shared with them) is asked by a later name-server pass.
TEST_F(NameServerFactoryTest, NameServerAddedWhilePassesRunIsAsked) {
    const CRefusedPort refusedFront;
    CStubServer &front = Server(CStubServer::HOLD);
    CStubServer &nameServer = Server(CStubServer::ANSWER, front.Location() + std::string(1, '\0'));
    m_pFactory->AddConnectAddress(LoopbackLocation(refusedFront.Port()).c_str(), 0);
    Start();
    std::thread adder([&] { m_pFactory->AddNameServer(nameServer.Location().c_str()); });
    const bool bAsked = WaitFor(
        [&] {
            FireTimer();  // passes over the fronts and the name servers, in turn
            return m_pFactory->m_nCreated == 1;
        },
        seconds(10));
    adder.join();
    ASSERT_TRUE(bAsked);
    EXPECT_EQ(1, nameServer.m_nAccepted);
    EXPECT_TRUE(WaitFor([&] { return front.m_nAccepted == 1; }));
}

TEST_F(NameServerFactoryTest, WithoutNameServersTheFrontsAreTriedAgainAtOnce) {
    const CRefusedPort refusedFront;
    const int nFront = refusedFront.Port();
    m_pFactory->AddConnectAddress(LoopbackLocation(nFront).c_str(), 0);
    Start();
    ASSERT_TRUE(WaitFor([&] { return m_pSink->Count(Attempt(nFront, true)) == 1; }));
    ASSERT_TRUE(WaitFor([&] { return InNameServerMode(); }));
    FireTimer();
    ASSERT_TRUE(WaitFor([&] { return m_pSink->Count(Attempt(nFront, true)) == 2; }));
    EXPECT_TRUE(WaitFor([&] { return InNameServerMode(); }));
}
