#include "channelprotocol/session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "channelprotocol/loopback.h"
#include "event/selectreactor.h"
#include "platform/osprobe.h"
#include "waitfor.h"

namespace {

const int RECV_BUFFER_SIZE = 4358;

class CRecordingCallback : public CSessionCallback {
public:
    // Holds the id rather than the session pointer, which is dangling soon after the callback
    // returns.
    struct TCall {
        unsigned int nSessionId;
        int nReason;
    };
    void OnSessionConnected(CSession * /*pSession*/) override {}
    void OnSessionDisconnected(CSession *pSession, int nReason) override {
        // The call may come on the reactor thread while the test thread polls Calls().
        std::lock_guard<std::mutex> guard(m_lock);
        // The session is still whole while its callback runs.
        m_calls.push_back({pSession->GetSessionID(), nReason});
        m_bChannelSeenClosed = !pSession->GetChannel()->IsConnected();
    }
    void OnSessionWarning(CSession * /*pSession*/, int /*nEventId*/, int /*nParam*/) override {}

    // Returns a copy, so the caller can look through it without holding the lock.
    std::vector<TCall> Calls() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_calls;
    }
    bool m_bChannelSeenClosed = false;

private:
    std::mutex m_lock;
    std::vector<TCall> m_calls;
};

// A channel with no socket behind it, for sessions that never do I/O.
class CIdleChannel : public CChannel {
public:
    CIdleChannel() : CChannel(-1) {}

protected:
    int ReadImp(int /*nSize*/, char * /*pBuffer*/) override { return 0; }
    // Claims that everything was written, so a flush could not get stuck on this channel.
    int WriteImp(int nSize, const char * /*pBuffer*/) override { return nSize; }
    bool AvailableImp() override { return true; }
    bool DisconnectImp() override { return false; }
    bool CheckConnectionImp() override { return true; }
};

// A session on the client end of a loopback connection. The session deletes
// itself when it disconnects; a test that leaves it alive disconnects it.
class SessionTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_loop.Open());
        // Read before TakeClient, which leaves the loopback without a client to ask.
        m_nClientSocket = m_loop.ClientSocket();
        // The session takes over the channel. The pointer kept here is not cleared when the
        // session deletes itself, so it must not be used after a disconnect.
        m_pSession = new CSession(&m_reactor, m_loop.TakeClient(), RECV_BUFFER_SIZE);
        m_pSession->SetCallback(&m_callback);
    }
    void TearDown() override {
        // Also stops the reactor when a failed ASSERT left a test early, before its own Stop and
        // Join.
        if (m_reactor.IsRunning()) {
            m_reactor.Stop();
            m_reactor.Join();
        }
    }

    CSelectReactor m_reactor;
    CLoopback m_loop;
    CRecordingCallback m_callback;
    CSession *m_pSession = nullptr;
    int m_nClientSocket = -1;
};

// Takes the event id as its parameter and inherits the connected session.
class SessionFailureTest : public SessionTest, public testing::WithParamInterface<int> {};

}  // namespace

TEST_P(SessionFailureTest, Session_StackFailureEventDisconnectsWithThatReason) {
    const int nEventId = GetParam();
    const unsigned int nId = m_pSession->GetSessionID();
    // Called on the test thread, so the whole disconnect has happened by the time this returns.
    // HandleEvent answers 0 although the session no longer exists.
    EXPECT_EQ(0, m_pSession->HandleEvent(nEventId, 0, m_pSession->GetChannelProtocol()));
    // The session is gone: the callback heard the reason and the peer the close.
    const std::vector<CRecordingCallback::TCall> calls = m_callback.Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(nId, calls[0].nSessionId);
    EXPECT_EQ(nEventId, calls[0].nReason);
    EXPECT_TRUE(m_callback.m_bChannelSeenClosed);
    EXPECT_TRUE(m_loop.PeerSeesEof());
}

// 0x1001 is the reason for a failed read, 0x1002 the one for a failed write.
INSTANTIATE_TEST_SUITE_P(ReadAndWrite, SessionFailureTest, testing::Values(0x1001, 0x1002));

TEST_F(SessionTest, Session_OtherEventsAreIgnored) {
    for (int nEventId : {0, 0x1003, 0x2001, 0x2101, 0xA001}) {
        EXPECT_EQ(0, m_pSession->HandleEvent(nEventId, 0, nullptr));
    }
    EXPECT_TRUE(m_callback.Calls().empty());
    // The session survived the events, so it has to be ended here; nothing else would delete it.
    EXPECT_EQ(0, m_pSession->Disconnect(0));
}

TEST_F(SessionTest, Session_PeerCloseOnTheReactorEndsTheSessionWithReadFailed) {
    // Has to be read before the reactor starts: from then on the session may delete itself on the
    // other thread at any moment.
    const unsigned int nId = m_pSession->GetSessionID();
    m_reactor.RegisterIO(m_pSession);
    ASSERT_TRUE(m_reactor.Create());
    m_loop.ClosePeer();
    ASSERT_TRUE(WaitFor([&] { return !m_callback.Calls().empty(); }));
    // Once the reactor thread is joined no further callback can come, so the count of one below is
    // final.
    m_reactor.Stop();
    m_reactor.Join();
    const std::vector<CRecordingCallback::TCall> calls = m_callback.Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(nId, calls[0].nSessionId);
    EXPECT_EQ(0x1001, calls[0].nReason);
}

TEST_F(SessionTest, Session_InputAndIdsComeFromTheChannelProtocol) {
    CByteSink sink(&m_reactor);
    sink.AttachLower(m_pSession->GetChannelProtocol(), 0);
    // The starting values differ from the expected ones, so a GetIds that left them alone would
    // fail the checks.
    int nReadId = 0;
    int nWriteId = -1;
    m_pSession->GetIds(&nReadId, &nWriteId);
    EXPECT_EQ(m_nClientSocket, nReadId);
    // With nothing queued the session reports 0 for writing; once bytes wait, it reports its
    // socket.
    EXPECT_EQ(0, nWriteId);
    SendBytes(m_pSession->GetChannelProtocol(), "out");
    m_pSession->GetIds(&nReadId, &nWriteId);
    EXPECT_EQ(m_nClientSocket, nWriteId);
    EXPECT_EQ(0, m_pSession->HandleOutput());
    EXPECT_EQ("out", m_loop.PeerRead(3));

    ASSERT_TRUE(m_loop.PeerWrite("in"));
    // HandleInput is called by hand here, so the bytes must have arrived first; PeerWrite only
    // puts them on their way.
    ASSERT_TRUE(WaitSocket(m_nClientSocket, OS_POLL_READ));
    EXPECT_EQ(0, m_pSession->HandleInput());
    EXPECT_EQ("in", sink.m_bytes);
    // The channel protocol has to be reached while the session still exists, so the sink leaves
    // before the disconnect.
    sink.DetachLower(m_pSession->GetChannelProtocol());
    EXPECT_EQ(0, m_pSession->Disconnect(0));
}

TEST_F(SessionTest, Disconnect_OrderlyFlushesPendingOutputFirst) {
    const std::string pending = Pattern(0, 30000);  // two cache blocks
    SendBytes(m_pSession->GetChannelProtocol(), pending.substr(0, 15000));
    SendBytes(m_pSession->GetChannelProtocol(), pending.substr(15000));
    const unsigned int nId = m_pSession->GetSessionID();
    std::string received;
    std::thread peer([&] { received = m_loop.PeerReadAndCloseAtEnd(pending.size() + 1); });
    EXPECT_EQ(0, m_pSession->Disconnect(0));
    peer.join();
    EXPECT_TRUE(received == pending);
    EXPECT_TRUE(m_loop.PeerSeesEof());
    const std::vector<CRecordingCallback::TCall> calls = m_callback.Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(nId, calls[0].nSessionId);
    EXPECT_EQ(0, calls[0].nReason);
}

TEST_F(SessionTest, Disconnect_OrderlyWritesEverythingQueuedOrReportsWriteFailedAfterTheLimit) {
    struct TCase {
        const char *pszWhat;
        bool bPeerReads;
        bool bPeerSends;  // bytes the session never reads: its close resets the connection
        int nClientSendBuffer;
        int nPeerReceiveBuffer;      // 0: the system's
        unsigned int nStallLimitMs;  // 0: none but the whole limit
        unsigned int nPeerPauseMs;   // before the peer reads
        int nExpectedReason;
    };
    const TCase CASES[] = {
        {"peer reads: all of it, then the close", true, false, 16384, 0, 0, 0, 0},
        // All of it fits in the client's socket at once, most not yet sent
        // when the close comes.
        {"peer reads and sent bytes never read: all of it", true, true, 1 << 20, 65536, 0, 0, 0},
        {"peer never reads: the limit, then write failed", false, false, 16384, 16384, 0, 0,
         0x1002},
        {"peer pauses for less than the stall limit: all of it", true, false, 16384, 0, 700, 500,
         0},
        {"peer never reads: the stall limit, then write failed", false, false, 16384, 16384, 300, 0,
         0x1002},
    };
    for (const TCase &test : CASES) {
        SCOPED_TRACE(test.pszWhat);
        CLoopback loop;
        ASSERT_TRUE(loop.Open());
        CLoopback::SetBufferSize(loop.ClientSocket(), CLoopback::SEND_BUFFER,
                                 test.nClientSendBuffer);
        if (test.nPeerReceiveBuffer > 0) {
            CLoopback::SetBufferSize(loop.PeerSocket(), CLoopback::RECEIVE_BUFFER,
                                     test.nPeerReceiveBuffer);
        }
        CRecordingCallback callback;
        const int nClientSocket = loop.ClientSocket();
        CSession *pSession = new CSession(&m_reactor, loop.TakeClient(), RECV_BUFFER_SIZE);
        pSession->SetCallback(&callback);
        if (test.nStallLimitMs != 0) {
            pSession->SetOrderlyCloseLimit(CSession::ORDERLY_CLOSE_LIMIT_MS, test.nStallLimitMs);
        }
        // A thousand requests of 200 bytes: far more than one flush writes.
        const size_t PACKAGE = 200;
        const size_t COUNT = 1000;
        for (size_t i = 0; i < COUNT; i++) {
            ASSERT_EQ(0, SendBytes(pSession->GetChannelProtocol(), Pattern(i * PACKAGE, PACKAGE)));
        }
        if (test.bPeerSends) {
            ASSERT_TRUE(loop.PeerWrite(Pattern(0, 1000)));
            ASSERT_TRUE(WaitFor([&] { return CLoopback::Pending(nClientSocket) == 1000; }));
        }
        std::string received;
        std::thread reader;
        if (test.bPeerReads) {
            reader = std::thread([&] {
                const auto pauseStart = std::chrono::steady_clock::now();
                WaitFor([&] {
                    return std::chrono::steady_clock::now() - pauseStart >=
                           std::chrono::milliseconds(test.nPeerPauseMs);
                });
                if (test.bPeerSends) {
                    // Reading starts with the peer's buffer full, when much of
                    // the rest still waits in the client's socket.
                    WaitFor([&] { return CLoopback::Pending(loop.PeerSocket()) >= 32768; });
                }
                received = loop.PeerReadAndCloseAtEnd(COUNT * PACKAGE + 1, 5000);
            });
        }
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(0, pSession->Disconnect(0));
        const auto elapsed = std::chrono::steady_clock::now() - start;
        const std::vector<CRecordingCallback::TCall> calls = callback.Calls();
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(test.nExpectedReason, calls[0].nReason);
        if (test.bPeerReads) {
            reader.join();
            EXPECT_EQ(COUNT * PACKAGE, received.size());
            EXPECT_TRUE(received == Pattern(0, COUNT * PACKAGE));
            if (!test.bPeerSends) {
                EXPECT_TRUE(loop.PeerSeesEof());
            }
        } else {
            const unsigned int nLimitMs =
                test.nStallLimitMs != 0 ? test.nStallLimitMs : CSession::ORDERLY_CLOSE_LIMIT_MS;
            EXPECT_GE(elapsed, std::chrono::milliseconds(nLimitMs - 50));
            EXPECT_LT(elapsed, std::chrono::milliseconds(nLimitMs + 2000));
        }
    }
    EXPECT_EQ(0, m_pSession->Disconnect(0x2001));
}

TEST_F(SessionTest, Disconnect_WithOtherReasonDoesNotFlush) {
    SendBytes(m_pSession->GetChannelProtocol(), "dropped");
    EXPECT_EQ(0, m_pSession->Disconnect(0x2001));
    // Fails if even one byte of "dropped" arrives before the end of the stream.
    EXPECT_TRUE(m_loop.PeerSeesEof());
    const std::vector<CRecordingCallback::TCall> calls = m_callback.Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(0x2001, calls[0].nReason);
}

TEST_F(SessionTest, Disconnect_OrderlyWhoseFlushFailsReportsWriteFailed) {
    // Bytes the peer never reads, then its close: the connection is reset.
    SendBytes(m_pSession->GetChannelProtocol(), "unread");
    ASSERT_EQ(0, m_pSession->GetChannelProtocol()->Flush());
    ASSERT_TRUE(WaitFor([&] { return CLoopback::Pending(m_loop.PeerSocket()) == 6; }));
    m_loop.ClosePeer();
    // A reset makes the client's socket readable, so this waits until it has arrived. Without the
    // wait the flush below could still succeed.
    ASSERT_TRUE(WaitSocket(m_nClientSocket, OS_POLL_READ));

    SendBytes(m_pSession->GetChannelProtocol(), "pending");
    const unsigned int nId = m_pSession->GetSessionID();
    // The caller asked for reason 0, but the failed flush changes the reported reason to 0x1002
    // and makes the result negative. The session is gone all the same.
    EXPECT_LT(m_pSession->Disconnect(0), 0);
    const std::vector<CRecordingCallback::TCall> calls = m_callback.Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(nId, calls[0].nSessionId);
    EXPECT_EQ(0x1002, calls[0].nReason);
}

TEST(SessionIdTest, SessionsCreatedInTheSameSecondDifferInTheLow16BitsOnly) {
    CSelectReactor reactor;
    const unsigned int nBefore = static_cast<unsigned int>(std::time(nullptr));
    CSession *pFirst = new CSession(&reactor, new CIdleChannel, RECV_BUFFER_SIZE);
    CSession *pSecond = new CSession(&reactor, new CIdleChannel, RECV_BUFFER_SIZE);
    const unsigned int nAfter = static_cast<unsigned int>(std::time(nullptr));
    const unsigned int nFirst = pFirst->GetSessionID();
    const unsigned int nSecond = pSecond->GetSessionID();
    EXPECT_NE(nFirst, nSecond);
    EXPECT_EQ(nFirst >> 16, nSecond >> 16);
    // The mask covers the wrap of the 16-bit counter: after 0xFFFF comes 0.
    EXPECT_EQ((nFirst + 1) & 0xFFFF, nSecond & 0xFFFF);  // the sequence number goes up by one
    // The high half is the creation second (modulo 2^16).
    const unsigned int nSecond16 = nFirst >> 16;
    // The clock may tick between the two readings, so the second before and the second after both
    // count, as does the one just before nBefore.
    EXPECT_TRUE(nSecond16 == (nBefore & 0xFFFF) || nSecond16 == (nAfter & 0xFFFF) ||
                nSecond16 == ((nBefore - 1) & 0xFFFF))
        << std::hex << nFirst << " at " << nBefore;
    EXPECT_EQ(0, pFirst->Disconnect(0));
    EXPECT_EQ(0, pSecond->Disconnect(0));
}

TEST(SessionDeathTest, NullChannelIsFatal) {
    CSelectReactor reactor;
    // Fatal reports go to standard output; the death test watches standard error.
    EXPECT_DEATH((OsStandardOutputToError(), new CSession(&reactor, nullptr, RECV_BUFFER_SIZE)),
                 "DesignError:CXTPControl can't use NULL channel in line .+ of file "
                 ".*session.cpp");
}
