#include "channelprotocol/sessionfactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "channelprotocol/loopback.h"
#include "channeltestkit.h"
#include "event/callhandler.h"
#include "network/channel.h"
#include "network/networkfactory.h"
#include "network/servicename.h"
#include "utility/monitor.h"
#include "waitfor.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const int RECV_BUFFER_SIZE = 4358;

// Monitor reports with the moment they came, from whichever thread.
class CMonitorLog {
public:
    struct TReport {
        std::string text;
        Clock::time_point when;
    };
    void Add(const char *pszText) {
        std::lock_guard<std::mutex> guard(m_lock);
        // The time is taken with the lock held, so the stored order is also the order in time.
        m_reports.push_back({pszText, Clock::now()});
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_reports.clear();
    }
    // Returns a copy, so callers can walk it without the lock while other threads go on reporting.
    std::vector<TReport> Reports() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_reports;
    }
    std::vector<std::string> Texts() { return TextsOf(Reports()); }
    std::vector<std::string> StartingTexts(const std::string &prefix) {
        return TextsOf(Starting(prefix));
    }
    // The reports that begin with the prefix.
    std::vector<TReport> Starting(const std::string &prefix) {
        std::vector<TReport> found;
        for (const TReport &report : Reports()) {
            // compare clamps the length to the text, so a report shorter than the prefix is simply
            // unequal and nothing throws.
            if (report.text.compare(0, prefix.size(), prefix) == 0) {
                found.push_back(report);
            }
        }
        return found;
    }

private:
    static std::vector<std::string> TextsOf(const std::vector<TReport> &reports) {
        std::vector<std::string> texts;
        for (const TReport &report : reports) {
            texts.push_back(report.text);
        }
        return texts;
    }

    std::mutex m_lock;
    std::vector<TReport> m_reports;
};

// Global because it must outlive the reactor and connect threads of any one test; being shared
// between tests, it has to be emptied before each of them.
CMonitorLog g_monitor;

class CLogSink : public CMonitorSink {
public:
    CLogSink() : CMonitorSink(0, 0) {}
    void Report(int /*nValue1*/, int /*nValue2*/, const char * /*pszKey*/,
                const char *pszText) override {
        // Add copies the text into a std::string, so pszText need not stay valid after the call.
        g_monitor.Add(pszText);
    }
};

// Matches the report of a successful attempt as well as one ending in " Error", so the number of
// matches is the number of attempts. Reports about sessions begin "Connect 5 Session" and do not
// match.
const char CONNECT_PREFIX[] = "Connect 5 Connect to ";

// Pads with zeros to eight digits, as the session reports do: 0x1001 becomes 0x00001001. That is
// ten characters and the terminator, which fits the buffer of 16.
std::string Hex8(unsigned int nValue) {
    char szText[16];
    std::snprintf(szText, sizeof(szText), "0x%08x", nValue);
    return szText;
}

// Plain sessions for every new connection, fronts in registration order, and
// a record of what the factory did (written on the main thread, read by the test).
class CTestFactory : public CSessionFactory {
public:
    CTestFactory(CReactor *pReactor, int nMaxSessions) : CSessionFactory(pReactor, nMaxSessions) {
        SetShuffle(false);
    }
    // A connection result that comes while stopping must still find CreateSession.
    ~CTestFactory() override { Stop(); }

    // Holds the id and not the session pointer, because the test reads the record after the
    // session may be gone.
    struct TDisconnection {
        unsigned int nSessionId;
        int nReason;
    };

    CSession *CreateSession(CChannel *pChannel, int nId) override {
        std::lock_guard<std::mutex> guard(m_lock);
        // Recorded before the refusal below, so EntryIds counts the connections that reached this
        // method, with or without a session.
        m_entryIds.push_back(nId);
        if (m_bRefuseSessions) {
            // The channel belongs to this method once it is passed in. It must be disconnected
            // before the delete, since destroying a channel does not close its socket.
            pChannel->Disconnect();
            delete pChannel;
            return nullptr;
        }
        return new CSession(GetReactor(), pChannel, RECV_BUFFER_SIZE);
    }
    void OnSessionConnected(CSession *pSession) override {
        // The base runs first and outside the lock. A test that sees the new entry therefore knows
        // that the base has finished its part, including the "Connected" report.
        CSessionFactory::OnSessionConnected(pSession);
        std::lock_guard<std::mutex> guard(m_lock);
        // Both lists grow under one lock, so the same index in Connected and ConnectedIds means
        // the same session.
        m_connected.push_back(pSession);
        m_connectedIds.push_back(pSession->GetSessionID());
    }
    void OnSessionDisconnected(CSession *pSession, int nReason) override {
        // Base first here too, so the "Disconnected" report is already logged when a test finds
        // the record. The session must still be valid after this call, as its id is read below.
        CSessionFactory::OnSessionDisconnected(pSession, nReason);
        std::lock_guard<std::mutex> guard(m_lock);
        m_disconnected.push_back({pSession->GetSessionID(), nReason});
    }
    int HandleEvent(int nEventId, int nParam, void *pParam) override {
        if (nEventId == EVENT_RECONNECT_LATER) {
            std::lock_guard<std::mutex> guard(m_lock);
            // Stamped before the base handles the event and sets off the delay, so a delay
            // measured from here cannot come out shorter than the real one.
            m_reconnectLater.push_back(Clock::now());
            m_nPassesEnded++;
        }
        return CSessionFactory::HandleEvent(nEventId, nParam, pParam);
    }

    // On the main thread.
    bool InPass() const { return GetConnector()->InPass(); }

    std::vector<CSession *> Connected() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_connected;
    }
    std::vector<unsigned int> ConnectedIds() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_connectedIds;
    }
    std::vector<TDisconnection> Disconnected() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_disconnected;
    }
    std::vector<Clock::time_point> ReconnectLater() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_reconnectLater;
    }
    std::vector<int> EntryIds() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_entryIds;
    }

    bool m_bRefuseSessions = false;  // set before Start
    // Goes up with every EVENT_RECONNECT_LATER, which follows a pass that ran out of fronts but
    // also the end of a session.
    std::atomic<int> m_nPassesEnded{0};

private:
    std::mutex m_lock;
    std::vector<CSession *> m_connected;  // only compared, never used after they end
    std::vector<unsigned int> m_connectedIds;
    std::vector<TDisconnection> m_disconnected;
    std::vector<Clock::time_point> m_reconnectLater;
    std::vector<int> m_entryIds;
};

// A front: a listening server on a loopback port, and the peers it accepted.
class CFront {
public:
    // Port 0 lets the system pick a free port, so tests running side by side do not collide.
    // Location and Port ask the server for the number it really got.
    CFront()
        : m_name(QuietServiceName("tcp://127.0.0.1:0")), m_server(new CTcpServer(m_name.get())) {}
    ~CFront() {
        // The front owns the peers it accepted, so pointers from Accept are good for the front's
        // life and tests must not delete them. A test may have disconnected a peer already, in
        // which case Disconnect runs on it a second time.
        for (CChannel *pPeer : m_peers) {
            pPeer->Disconnect();
            delete pPeer;
        }
    }
    std::string Location() const {
        return "tcp://127.0.0.1:" + std::to_string(m_server->GetPort());
    }
    int Port() const { return m_server->GetPort(); }
    // The next connection, within the time; null when none came.
    CChannel *Accept(int nTimeoutMs = 2000) {
        // The system completes a connection into the listening queue by itself, so the factory can
        // have its session before the test calls this. It also means that a null result shows that
        // no connection was waiting or arrived within the time.
        if (!WaitSocket(m_server->GetId(), OS_POLL_READ, nTimeoutMs)) {
            return nullptr;
        }
        CChannel *pPeer = m_server->Accept();
        if (pPeer != nullptr) {
            m_peers.push_back(pPeer);
        }
        return pPeer;
    }

private:
    // Must stay declared before m_server, which is built from m_name.get(); members are
    // initialised in the order of their declaration.
    std::unique_ptr<CServiceName> m_name;
    std::unique_ptr<CTcpServer> m_server;
    std::vector<CChannel *> m_peers;
};

// What a peer read until the end of the stream, and whether the end came.
struct TPeerRead {
    std::string bytes;
    bool bEnded = false;
};

// On a thread of its own, reads what comes on the peer until the end of the
// stream and then closes the peer, as a front does (where the system does not
// tell what the peer has acknowledged, an orderly close waits for that). The
// peer comes from accept, called on that thread.
std::future<TPeerRead> ReadToEndThenClose(std::function<CChannel *()> accept) {
    return std::async(std::launch::async, [accept] {
        TPeerRead read;
        CChannel *pPeer = accept();
        if (pPeer == nullptr) {
            return read;
        }
        char buffer[65536];
        read.bEnded = WaitFor([&] {
            const int n = pPeer->Read(sizeof(buffer), buffer);
            if (n > 0) {
                read.bytes.append(buffer, static_cast<size_t>(n));
            }
            return n < 0;
        });
        pPeer->Disconnect();
        return read;
    });
}

// Channel kind "slow": a TCP connection that takes a while to be made.
// Registered at the head of the network factory chain while it lives.
class CSlowNetworkFactory : public CNetworkFactory {
public:
    // Long enough for a polling test to notice the attempt and stop the reactor while the connect
    // thread is still asleep.
    static constexpr int DELAY_MS = 300;
    CChannel *Connect(const CServiceName *pName, std::string *pFailure = nullptr,
                      const std::atomic<bool> *pAbandon = nullptr) override {
        // Other kinds pass down the chain untouched, so plain tcp fronts work as usual while this
        // factory is registered.
        if (std::strcmp(pName->GetChannel(), "slow") != 0) {
            return GetNext()->Connect(pName, pFailure, pAbandon);
        }
        // Counted before the sleep, so a test that sees the count change knows that the attempt is
        // still under way.
        m_nAttempts++;
        // The sleep does not look at pAbandon, so an attempt that has begun takes the whole delay
        // even when the factory is being stopped.
        std::this_thread::sleep_for(milliseconds(DELAY_MS));
        const CServiceName tcpName(
            ("tcp://" + std::string(pName->GetHost()) + ":" + std::to_string(pName->GetPort()))
                .c_str());
        return GetNext()->Connect(&tcpName, pFailure, pAbandon);
    }
    // An address of an unknown kind is refused when it is registered, so this factory has to claim
    // "slow" as well as connect it.
    bool KnowsChannel(const char *pszChannel) const override {
        return std::strcmp(pszChannel, "slow") == 0 || CNetworkFactory::KnowsChannel(pszChannel);
    }
    std::atomic<int> m_nAttempts{0};
};

class SessionFactoryTest : public testing::Test {
protected:
    void SetUp() override {
        // Emptied before the new sink is installed, so a test that compares the whole log sees its
        // own reports alone.
        g_monitor.Clear();
        SetMonitorSink(new CLogSink);
        SetMonitorLevel(5);
        ASSERT_TRUE(m_reactor.Create());
    }
    void TearDown() override {
        // Every thread that could report is stopped before the sink is taken away.
        StopAll();
        SetMonitorSink(nullptr);
        SetMonitorLevel(0);
    }

    // The factory is made but not started, so the test can register fronts first. The fixture
    // keeps ownership of the returned pointer.
    CTestFactory *MakeFactory(int nMaxSessions) {
        m_pFactory.reset(new CTestFactory(&m_reactor, nMaxSessions));
        return m_pFactory.get();
    }

    // The main reactor first, then the factory (its connect thread, its sessions).
    void StopMainReactor() {
        // Several tests stop the reactor themselves, and TearDown then comes through here again;
        // the check makes the second call do nothing.
        if (m_reactor.IsRunning()) {
            m_reactor.Stop();
            // After the join nothing runs on the reactor thread, which is what lets a test call
            // the factory from its own thread.
            m_reactor.Join();
        }
    }
    void StopAll() {
        StopMainReactor();
        if (m_pFactory != nullptr) {
            m_pFactory->Stop();
            m_pFactory.reset();
        }
    }

    // Counts the sessions connected so far and not the live ones, as the list does not shrink.
    // After one session has ended, a count of 2 means that a second one was made.
    bool WaitSessions(size_t nCount, int nTimeoutMs = 3000) {
        return WaitFor([&] { return m_pFactory->Connected().size() >= nCount; },
                       milliseconds(nTimeoutMs));
    }
    // Needs a running reactor. The call takes its turn on the reactor thread, so it sees the state
    // after the callback that woke the test has finished. The -1 stays if the function was not
    // run, and no expected count matches it.
    int SessionCount() {
        int nCount = -1;
        m_caller.Run([&] { nCount = m_pFactory->GetSessionCount(); });
        return nCount;
    }
    bool InPass() {
        // Starts as true, so a call that did not run cannot pass for a finished pass.
        bool bInPass = true;
        m_caller.Run([&] { bInPass = m_pFactory->InPass(); });
        return bInPass;
    }

    // Declared first and so destroyed last: the caller and the factory below both hold a pointer
    // to it.
    CSelectReactor m_reactor;
    CCallHandler m_caller{&m_reactor};
    std::unique_ptr<CTestFactory> m_pFactory;
};

}  // namespace

TEST_F(SessionFactoryTest, Factory_FirstFrontRefusesThenASessionOnTheSecond) {
    const CRefusedPort closed;
    const int nClosedPort = closed.Port();
    CFront front;
    CTestFactory *pFactory = MakeFactory(1);
    pFactory->AddConnectAddress(("tcp://127.0.0.1:" + std::to_string(nClosedPort)).c_str(), 3);
    pFactory->AddConnectAddress(front.Location().c_str(), 7);
    pFactory->Start();

    ASSERT_TRUE(WaitSessions(1));
    ASSERT_NE(nullptr, front.Accept());
    const unsigned int nId = pFactory->ConnectedIds()[0];
    // Compared with the whole log, so an extra attempt or report would fail the test as well as a
    // missing one.
    const std::vector<std::string> expected = {
        "Connect 5 Connect to 127.0.0.1:" + std::to_string(nClosedPort) + " Error",
        "Connect 5 Connect to 127.0.0.1:" + std::to_string(front.Port()),
        "Connect 5 Session " + Hex8(nId) + " Connected, IP=127.0.0.1"};
    EXPECT_EQ(expected, g_monitor.Texts());
    // Only the second front's id is there: a refused connection does not reach CreateSession.
    EXPECT_EQ(std::vector<int>({7}), pFactory->EntryIds());
    EXPECT_EQ(1, SessionCount());
    EXPECT_FALSE(InPass());
    // The pass ended because the maximum of one session was reached, not because the list ran out,
    // so no reconnect was asked for.
    EXPECT_TRUE(pFactory->ReconnectLater().empty());
}

// Addresses that could never be connected to: each is refused when it is
// registered, with one line on standard error, and never tried.
TEST_F(SessionFactoryTest, Factory_MalformedAddressesAreRefusedOnceAndNeverTried) {
    CFront front;
    CTestFactory *pFactory = MakeFactory(1);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    std::string expected;
    for (const TMalformedAddress &address : MALFORMED_ADDRESSES) {
        EXPECT_FALSE(pFactory->AddConnectAddress(address.pszAddress, 0)) << address.pszAddress;
        expected += RefusalLine(address);
    }
    // Registered after the refused ones, to show that they leave the list usable.
    EXPECT_TRUE(pFactory->AddConnectAddress(front.Location().c_str(), 0));
    // The standard output capture is ended before the first comparison, since a failure message
    // printed during it would land in the captured text.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(expected, testing::internal::GetCapturedStderr());
    EXPECT_EQ("", out);

    pFactory->Start();
    ASSERT_TRUE(WaitSessions(1));
    EXPECT_NE(nullptr, front.Accept());
    EXPECT_EQ(std::vector<std::string>(
                  {"Connect 5 Connect to 127.0.0.1:" + std::to_string(front.Port())}),
              g_monitor.StartingTexts(CONNECT_PREFIX));
}

// Fronts registered from another thread while passes run on the main thread
// (the list is shared: ThreadSanitizer sees any unlocked use), and every one
// of them is tried by the next pass.
TEST_F(SessionFactoryTest, Factory_FrontsAddedWhilePassesRunAreTriedByTheNextPass) {
    const int FRONTS = 24;
    const CRefusedPort closed[FRONTS];
    CTestFactory *pFactory = MakeFactory(1);
    pFactory->Start();
    std::atomic<bool> bAdding{true};
    // One address per pass; the adder learns of the passes through an atomic
    // alone, so that nothing but the factory's own locking orders its writes.
    std::thread adder([&] {
        for (const CRefusedPort &port : closed) {
            // Read before the address is added, so a pass that ends during the call already
            // satisfies the wait below. Whether that pass tried the new address does not matter
            // here; the final pass checks them all.
            const int nPasses = pFactory->m_nPassesEnded.load();
            pFactory->AddConnectAddress(("tcp://127.0.0.1:" + std::to_string(port.Port())).c_str(),
                                        0);
            WaitFor([&] { return pFactory->m_nPassesEnded.load() > nPasses; });
        }
        bAdding = false;
    });
    while (bAdding) {
        // Firing the timer by hand starts the next pass without the five-second delay.
        m_caller.Run([&] { pFactory->OnTimer(CSessionFactory::TIMER_CONNECT); });
        ASSERT_TRUE(WaitFor([&] { return !InPass(); }));
    }
    adder.join();
    // Cleared after the adder has finished and the last pass has ended, so what follows in the log
    // comes from a pass over the complete list.
    g_monitor.Clear();
    m_caller.Run([&] { pFactory->OnTimer(CSessionFactory::TIMER_CONNECT); });
    ASSERT_TRUE(WaitFor([&] { return !InPass(); }));
    std::vector<std::string> expected;
    for (const CRefusedPort &port : closed) {
        // Shuffling is off, so the attempts must come in the order of registration.
        expected.push_back("Connect 5 Connect to 127.0.0.1:" + std::to_string(port.Port()) +
                           " Error");
    }
    EXPECT_EQ(expected, g_monitor.StartingTexts(CONNECT_PREFIX));
}

TEST_F(SessionFactoryTest, Factory_GetSessionFindsTheLiveSessionById) {
    CFront front;
    CTestFactory *pFactory = MakeFactory(1);
    pFactory->AddConnectAddress(front.Location().c_str(), 0);
    pFactory->Start();
    ASSERT_TRUE(WaitSessions(1));
    CSession *pSession = pFactory->Connected()[0];
    const unsigned int nId = pFactory->ConnectedIds()[0];
    // Looked up on the reactor thread, where sessions come and go. The pointer is compared and not
    // followed.
    m_caller.Run([&] {
        EXPECT_EQ(pSession, pFactory->GetSession(nId));
        EXPECT_EQ(nullptr, pFactory->GetSession(nId + 1));
        EXPECT_EQ(nullptr, pFactory->GetSession(nId + 53));  // same bucket
        EXPECT_EQ(nullptr, pFactory->GetSession(0));
    });
}

TEST_F(SessionFactoryTest, Factory_WithAMaximumOfOneThePassEndsAfterTheFirstConnection) {
    CFront first;
    CFront second;
    CTestFactory *pFactory = MakeFactory(1);
    pFactory->AddConnectAddress(first.Location().c_str(), 0);
    pFactory->AddConnectAddress(second.Location().c_str(), 0);
    pFactory->Start();
    ASSERT_TRUE(WaitSessions(1));
    EXPECT_NE(nullptr, first.Accept());
    // Waits the full 300 ms when all is well, as the absence of a connection can only be seen by
    // waiting.
    EXPECT_EQ(nullptr, second.Accept(300));
    EXPECT_EQ(1u, g_monitor.Starting(CONNECT_PREFIX).size());
    EXPECT_EQ(1, SessionCount());
    EXPECT_FALSE(InPass());
    EXPECT_TRUE(pFactory->ReconnectLater().empty());
}

TEST_F(SessionFactoryTest, Factory_WithAMaximumOfTwoBothFrontsGetASession) {
    CFront first;
    CFront second;
    CTestFactory *pFactory = MakeFactory(2);
    pFactory->AddConnectAddress(first.Location().c_str(), 0);
    pFactory->AddConnectAddress(second.Location().c_str(), 0);
    pFactory->Start();
    ASSERT_TRUE(WaitSessions(2));
    EXPECT_NE(nullptr, first.Accept());
    EXPECT_NE(nullptr, second.Accept());
    EXPECT_EQ(2, SessionCount());
    EXPECT_FALSE(InPass());

    // DisconnectAll closes every session with the reason given.
    m_caller.Run([&] { pFactory->DisconnectAll(0x2001); });
    // No wait is needed: the callbacks run inside DisconnectAll, and Run returns after it.
    const std::vector<CTestFactory::TDisconnection> gone = pFactory->Disconnected();
    ASSERT_EQ(2u, gone.size());
    EXPECT_EQ(0x2001, gone[0].nReason);
    EXPECT_EQ(0x2001, gone[1].nReason);
    EXPECT_EQ(0, SessionCount());
}

TEST_F(SessionFactoryTest, Factory_APassSkipsFrontsThatHoldALiveSession) {
    CFront live;
    const CRefusedPort closed;
    const int nClosedPort = closed.Port();
    const std::string error =
        "Connect 5 Connect to 127.0.0.1:" + std::to_string(nClosedPort) + " Error";
    CTestFactory *pFactory = MakeFactory(2);
    pFactory->AddConnectAddress(live.Location().c_str(), 0);
    pFactory->AddConnectAddress(("tcp://127.0.0.1:" + std::to_string(nClosedPort)).c_str(), 0);
    pFactory->Start();
    // One session of a possible two leaves the pass going until the list runs out, and that asks
    // for the reconnect.
    ASSERT_TRUE(WaitFor([&] { return pFactory->ReconnectLater().size() == 1; }));
    EXPECT_NE(nullptr, live.Accept());
    EXPECT_EQ(1, SessionCount());

    // The next pass (timer 1, fired here at once) tries only the other front.
    m_caller.Run([&] { pFactory->OnTimer(CSessionFactory::TIMER_CONNECT); });
    ASSERT_TRUE(WaitFor([&] { return pFactory->ReconnectLater().size() == 2; }));
    const std::vector<CMonitorLog::TReport> attempts = g_monitor.Starting(CONNECT_PREFIX);
    // The first pass made two attempts, live and then closed, and the second made one. A pass that
    // retried the live front would bring the total to four.
    ASSERT_EQ(3u, attempts.size());
    EXPECT_EQ(error, attempts[2].text);
    EXPECT_EQ(nullptr, live.Accept(100));
    EXPECT_EQ(1, SessionCount());
}

TEST_F(SessionFactoryTest, Factory_ShuffledFrontsAreEachTriedOncePerPass) {
    const CRefusedPort closed[3];
    std::vector<int> ports;
    CTestFactory *pFactory = MakeFactory(1);
    // Undoes the fixed order set by the constructor of CTestFactory.
    pFactory->SetShuffle(true);
    for (int i = 0; i < 3; i++) {
        ports.push_back(closed[i].Port());
        pFactory->AddConnectAddress(("tcp://127.0.0.1:" + std::to_string(ports.back())).c_str(), 0);
    }
    pFactory->Start();
    ASSERT_TRUE(WaitFor([&] { return !pFactory->ReconnectLater().empty(); }));
    std::vector<std::string> tried = g_monitor.Texts();
    // The order is random, so both lists are sorted. Comparing whole lists still catches a front
    // that was tried twice or left out.
    std::sort(tried.begin(), tried.end());
    std::vector<std::string> expected;
    for (int nPort : ports) {
        expected.push_back("Connect 5 Connect to 127.0.0.1:" + std::to_string(nPort) + " Error");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, tried);
}

// The one test that waits out the reconnect delay of a failed pass.
TEST_F(SessionFactoryTest, Factory_NoFrontReachableStartsANewPassFiveSecondsLater) {
    const CRefusedPort closed;
    const int nClosedPort = closed.Port();
    const std::string error =
        "Connect 5 Connect to 127.0.0.1:" + std::to_string(nClosedPort) + " Error";
    CTestFactory *pFactory = MakeFactory(1);
    pFactory->AddConnectAddress(("tcp://127.0.0.1:" + std::to_string(nClosedPort)).c_str(), 0);
    pFactory->Start();

    // The pass ends with the list and asks for the reconnect timer.
    ASSERT_TRUE(WaitFor([&] { return !pFactory->ReconnectLater().empty(); }));
    // Taken from the factory's own record, so the time this thread spends polling does not enter
    // the measured delay.
    const Clock::time_point passEnded = pFactory->ReconnectLater()[0];
    EXPECT_EQ(std::vector<std::string>({error}), g_monitor.Texts());
    EXPECT_FALSE(InPass());
    EXPECT_EQ(0, SessionCount());

    // Not within the first second...
    EXPECT_FALSE(
        WaitFor([&] { return g_monitor.Starting(CONNECT_PREFIX).size() > 1; }, milliseconds(1000)));
    // ...but after five.
    ASSERT_TRUE(
        WaitFor([&] { return g_monitor.Starting(CONNECT_PREFIX).size() > 1; }, milliseconds(8000)));
    const std::vector<CMonitorLog::TReport> attempts = g_monitor.Starting(CONNECT_PREFIX);
    EXPECT_EQ(error, attempts[1].text);
    const auto delay = attempts[1].when - passEnded;
    // The lower bound allows 50 ms under five seconds for the timer's precision.
    EXPECT_GE(delay, milliseconds(4950));
    EXPECT_LE(delay, milliseconds(6500));  // slack for a loaded machine
    // And that pass ends the same way.
    EXPECT_TRUE(WaitFor([&] { return pFactory->ReconnectLater().size() == 2; }));
}

// The one test that waits out the reconnect delay after a session.
TEST_F(SessionFactoryTest, Factory_AfterASessionEndsTheNextPassStartsFiveSecondsLater) {
    CFront front;
    CTestFactory *pFactory = MakeFactory(1);
    pFactory->AddConnectAddress(front.Location().c_str(), 0);
    pFactory->Start();
    ASSERT_TRUE(WaitSessions(1));
    CChannel *pPeer = front.Accept();
    ASSERT_NE(nullptr, pPeer);
    const unsigned int nId = pFactory->ConnectedIds()[0];

    pPeer->Disconnect();
    ASSERT_TRUE(WaitFor([&] { return !pFactory->ReconnectLater().empty(); }));
    const Clock::time_point sessionEnded = pFactory->ReconnectLater()[0];
    const std::vector<CTestFactory::TDisconnection> gone = pFactory->Disconnected();
    ASSERT_EQ(1u, gone.size());
    EXPECT_EQ(nId, gone[0].nSessionId);
    EXPECT_EQ(0x1001, gone[0].nReason);
    // The disconnection is reported before the reconnect is asked for, so it is the last line once
    // the wait above has ended.
    EXPECT_EQ(
        "Connect 5 Session " + Hex8(nId) + " Disconnected, reason = [0x00001001], IP=127.0.0.1",
        g_monitor.Texts().back());
    EXPECT_EQ(0, SessionCount());
    m_caller.Run([&] { EXPECT_EQ(nullptr, pFactory->GetSession(nId)); });

    // Serves as the first second of the delay too: no connection may reach the front in that time.
    EXPECT_EQ(nullptr, front.Accept(1000));
    EXPECT_EQ(1u, g_monitor.Starting(CONNECT_PREFIX).size());
    // About four of the five seconds are left by now, so 6000 ms leaves some room.
    ASSERT_TRUE(WaitSessions(2, 6000));
    const std::vector<CMonitorLog::TReport> attempts = g_monitor.Starting(CONNECT_PREFIX);
    ASSERT_EQ(2u, attempts.size());
    const auto delay = attempts[1].when - sessionEnded;
    EXPECT_GE(delay, milliseconds(4950));
    EXPECT_LE(delay, milliseconds(6500));  // slack for a loaded machine
    EXPECT_NE(nId, pFactory->ConnectedIds()[1]);
    EXPECT_NE(nullptr, front.Accept());
}

TEST_F(SessionFactoryTest, Factory_StopDisconnectsTheLiveSessionWithReason0AfterFlushing) {
    CFront front;
    CTestFactory *pFactory = MakeFactory(1);
    pFactory->AddConnectAddress(front.Location().c_str(), 0);
    pFactory->Start();
    ASSERT_TRUE(WaitSessions(1));
    CChannel *pPeer = front.Accept();
    ASSERT_NE(nullptr, pPeer);
    CSession *pSession = pFactory->Connected()[0];
    const unsigned int nId = pFactory->ConnectedIds()[0];

    // Output that only the orderly close can still write: the reactor is stopped.
    StopMainReactor();
    const std::string pending = Pattern(0, 30000);
    CPackage package;
    package.Allocate(static_cast<int>(pending.size()) / 2, 0);
    std::memcpy(package.AllocateMax(), pending.data(), pending.size() / 2);
    pSession->GetChannelProtocol()->Send(&package, nullptr);
    std::memcpy(package.AllocateMax(), pending.data() + pending.size() / 2, pending.size() / 2);
    pSession->GetChannelProtocol()->Send(&package, nullptr);

    std::future<TPeerRead> peer = ReadToEndThenClose([pPeer] { return pPeer; });
    pFactory->Stop();
    const std::vector<CTestFactory::TDisconnection> gone = pFactory->Disconnected();
    ASSERT_EQ(1u, gone.size());
    EXPECT_EQ(nId, gone[0].nSessionId);
    EXPECT_EQ(0, gone[0].nReason);
    EXPECT_EQ(
        "Connect 5 Session " + Hex8(nId) + " Disconnected, reason = [0x00000000], IP=127.0.0.1",
        g_monitor.Texts().back());
    EXPECT_EQ(0, pFactory->GetSessionCount());

    // The peer gets every byte, then the end of the stream.
    const TPeerRead read = peer.get();
    EXPECT_TRUE(read.bytes == pending);
    EXPECT_TRUE(read.bEnded);
}

TEST_F(SessionFactoryTest, Factory_StopDuringAnAttemptWaitsForItThenClosesItsSession) {
    CSlowNetworkFactory slowFactory;
    CFront front;
    CTestFactory *pFactory = MakeFactory(1);
    pFactory->AddConnectAddress(("slow://127.0.0.1:" + std::to_string(front.Port())).c_str(), 0);
    pFactory->Start();
    ASSERT_TRUE(WaitFor([&] { return slowFactory.m_nAttempts == 1; }));  // under way
    StopMainReactor();
    std::future<TPeerRead> peer =
        ReadToEndThenClose([&] { return front.Accept(CSlowNetworkFactory::DELAY_MS * 10); });
    const Clock::time_point start = Clock::now();
    // The attempt's result comes while stopping: it runs on the connect thread.
    pFactory->Stop();
    EXPECT_GE(Clock::now() - start, milliseconds(CSlowNetworkFactory::DELAY_MS / 2));
    ASSERT_EQ(1u, pFactory->ConnectedIds().size());
    const std::vector<CTestFactory::TDisconnection> gone = pFactory->Disconnected();
    ASSERT_EQ(1u, gone.size());
    EXPECT_EQ(pFactory->ConnectedIds()[0], gone[0].nSessionId);
    EXPECT_EQ(0, gone[0].nReason);
    EXPECT_EQ(0, pFactory->GetSessionCount());
    // The session was made, and closed with nothing written.
    const TPeerRead read = peer.get();
    EXPECT_EQ("", read.bytes);
    EXPECT_TRUE(read.bEnded);
}

// The attempts after the running one are not made: Stop is bounded by one
// attempt, not by the rest of the pass.
TEST_F(SessionFactoryTest, Factory_StopDuringAPassEndsItAfterTheRunningAttempt) {
    CSlowNetworkFactory slowFactory;
    const CRefusedPort closed[4];
    CTestFactory *pFactory = MakeFactory(1);
    for (const CRefusedPort &port : closed) {
        pFactory->AddConnectAddress(("slow://127.0.0.1:" + std::to_string(port.Port())).c_str(), 0);
    }
    pFactory->Start();
    ASSERT_TRUE(WaitFor([&] { return slowFactory.m_nAttempts == 1; }));
    StopMainReactor();
    pFactory->Stop();
    // One of four attempts was made. Running the whole pass would have taken Stop about 1200 ms
    // instead of at most one delay of 300.
    EXPECT_EQ(1, slowFactory.m_nAttempts);
    const std::vector<CMonitorLog::TReport> attempts = g_monitor.Starting(CONNECT_PREFIX);
    ASSERT_EQ(1u, attempts.size());
    EXPECT_EQ("Connect 5 Connect to 127.0.0.1:" + std::to_string(closed[0].Port()) + " Error",
              attempts[0].text);
    EXPECT_EQ(0, pFactory->GetSessionCount());
}

TEST_F(SessionFactoryTest, Factory_NoSessionFromCreateSessionLeavesTheFactoryWorking) {
    CFront front;
    CTestFactory *pFactory = MakeFactory(1);
    pFactory->m_bRefuseSessions = true;
    pFactory->AddConnectAddress(front.Location().c_str(), 0);
    pFactory->Start();
    // A null session counts as a front without a connection: the pass goes on to the end of the
    // list and asks for the reconnect.
    ASSERT_TRUE(WaitFor([&] { return !pFactory->ReconnectLater().empty(); }));
    EXPECT_EQ(1u, pFactory->EntryIds().size());
    EXPECT_TRUE(pFactory->Connected().empty());
    EXPECT_EQ(0, SessionCount());
    EXPECT_FALSE(InPass());
    // The front is tried again in the next pass (timer 1, fired here at once).
    m_caller.Run([&] { pFactory->OnTimer(CSessionFactory::TIMER_CONNECT); });
    ASSERT_TRUE(WaitFor([&] { return pFactory->ReconnectLater().size() == 2; }));
    EXPECT_EQ(2u, pFactory->EntryIds().size());
    EXPECT_EQ(2u, g_monitor.Starting(CONNECT_PREFIX).size());
}

TEST_F(SessionFactoryTest, Factory_StopWithoutStartIsHarmless) {
    CTestFactory *pFactory = MakeFactory(1);
    pFactory->AddConnectAddress("tcp://127.0.0.1:1", 0);
    StopMainReactor();
    pFactory->Stop();
    // Repeated on purpose, because StopAll and the destructor of CTestFactory call Stop again
    // after a test has done so.
    pFactory->Stop();
    EXPECT_TRUE(g_monitor.Texts().empty());
}

namespace {
class CBusyTimers : public CEventHandler {
public:
    using CEventHandler::CEventHandler;
    void OnTimer(int /*nTimerId*/) override { m_nFired++; }
    // Atomic because the reactor thread counts while the test thread polls.
    std::atomic<int> m_nFired{0};
};
}  // namespace

// Start runs OnTimer (1), and so KillTimer (1), on the calling thread while the
// main reactor runs and owns its unlocked timer heap: ThreadSanitizer reports a
// race as soon as that heap holds timers, unless Start leaves the heap to the
// reactor thread.
TEST_F(SessionFactoryTest, Factory_StartLeavesTheMainTimerHeapToTheReactorThread) {
    CBusyTimers busy(&m_reactor);
    // The timers are set on the reactor thread, since the heap has no lock and belongs to that
    // thread.
    m_caller.Run([&] {
        for (int i = 1; i <= 50; i++) {
            busy.SetTimer(i, 1);
        }
    });
    // More than 100 firings from 50 timers means that timers are firing repeatedly, so the heap is
    // being changed all the time while Start runs below.
    ASSERT_TRUE(WaitFor([&] { return busy.m_nFired.load() > 100; }));
    CTestFactory *pFactory = MakeFactory(1);
    // Repeated 200 times to give an overlap with the reactor's own use of the heap many chances to
    // occur. No front is registered, so no connection is made.
    for (int i = 0; i < 200; i++) {
        pFactory->Start();
    }
    // The handler lives in this function, so the reactor must stop before it goes out of scope, or
    // a timer could fire into a destroyed object.
    StopMainReactor();
}
