#include "channelprotocol/channelprotocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "channelprotocol/loopback.h"
#include "channeltestkit.h"
#include "event/selectreactor.h"
#include "network/networkfactory.h"
#include "tcpnetwork/tcpchannel.h"
#include "waitfor.h"

namespace {

const int RECV_BUFFER_SIZE = 4358;

// A TCP channel that counts the reads and writes reaching the socket.
class CCountingChannel : public CTcpChannel {
public:
    explicit CCountingChannel(int nSocket) : CTcpChannel(nSocket) {}
    std::atomic<int> m_nReads{0};
    std::atomic<int> m_nWrites{0};
    std::atomic<int> m_nLargestWrite{0};
    std::atomic<int> m_nShortWrites{0};    // took less than was offered (0 included)
    std::atomic<int> m_nPartialWrites{0};  // took some, but not all, of what was offered
    std::atomic<long> m_nWritten{0};
    std::atomic<int> m_nWriteLimit{0};       // when set, the socket is offered at most this
    std::atomic<bool> m_bWritesFail{false};  // when set, every write fails

protected:
    int ReadImp(int nSize, char *pBuffer) override {
        m_nReads++;
        return CTcpChannel::ReadImp(nSize, pBuffer);
    }
    int WriteImp(int nSize, const char *pBuffer) override {
        m_nWrites++;
        if (m_bWritesFail) {
            return -1;
        }
        if (nSize > m_nLargestWrite) {
            m_nLargestWrite = nSize;
        }
        const int nLimit = m_nWriteLimit.load();
        const int nWritten =
            CTcpChannel::WriteImp(nLimit > 0 ? std::min(nSize, nLimit) : nSize, pBuffer);
        if (nWritten >= 0 && nWritten < nSize) {
            m_nShortWrites++;
        }
        if (nWritten > 0) {
            m_nWritten += nWritten;
            if (nWritten < nSize) {
                m_nPartialWrites++;
            }
        }
        return nWritten;
    }
};

// An upper layer whose packages are lines: it consumes every complete line at
// the front of the data and leaves a partial one there.
class CLineUpper : public CProtocol {
public:
    explicit CLineUpper(CReactor *pReactor) : CProtocol(pReactor, 0, nullptr, nullptr) {}
    int Pop(CPackage *pData, CProtocol * /*pLower*/) override {
        m_nPops++;
        for (;;) {
            const void *pEnd = std::memchr(pData->Data(), '\n', pData->Length());
            if (pEnd == nullptr) {
                return 0;
            }
            const int nLength = static_cast<int>(static_cast<const char *>(pEnd) - pData->Data());
            m_lines.emplace_back(pData->Data(), nLength);
            pData->Pop(nLength + 1);
        }
    }
    std::vector<std::string> m_lines;
    int m_nPops = 0;
};

class CErrorRecorder : public CEventHandler {
public:
    using CEventHandler::CEventHandler;
    int HandleEvent(int nEventId, int nParam, void *pParam) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.push_back({nEventId, nParam, pParam});
        return 0;
    }
    struct TEvent {
        int nEventId;
        int nParam;
        void *pParam;
    };
    std::vector<TEvent> Events() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_events;
    }

private:
    std::mutex m_lock;
    std::vector<TEvent> m_events;
};

// A channel protocol over the client end of a loopback connection. The reactor
// runs only where a test starts it; otherwise the test thread drives the
// protocol's handlers itself.
class ChannelProtocolTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_loop.Open());
        m_pChannel.reset(new CCountingChannel(m_loop.TakeClientSocket()));
        m_pProtocol.reset(new CChannelProtocol(&m_reactor, m_pChannel.get(), RECV_BUFFER_SIZE));
        m_pProtocol->SetErrorHandler(&m_errors);
    }
    void TearDown() override {
        if (m_reactor.IsRunning()) {
            m_reactor.Stop();
            m_reactor.Join();
        }
        m_pProtocol.reset();
        m_pChannel->Disconnect();
    }

    // Waits until the client's socket has bytes (or an error) to read.
    bool WaitInput() { return WaitSocket(m_pChannel->GetId(), OS_POLL_READ); }
    void TransferThroughAFullSocket(size_t nTotal);

    CSelectReactor m_reactor;
    CErrorRecorder m_errors{&m_reactor};
    CLoopback m_loop;
    std::unique_ptr<CCountingChannel> m_pChannel;
    std::unique_ptr<CChannelProtocol> m_pProtocol;
};

}  // namespace

TEST_F(ChannelProtocolTest, HandleInput_HandsTheBytesReadToTheUpperOfId0AndStopsAtAShortRead) {
    CByteSink sink(&m_reactor);
    sink.AttachLower(m_pProtocol.get(), 0);
    ASSERT_TRUE(m_loop.PeerWrite("hello"));
    ASSERT_TRUE(WaitInput());
    EXPECT_EQ(0, m_pProtocol->HandleInput());
    EXPECT_EQ("hello", sink.m_bytes);
    // The read left room: the socket was empty, and is not asked again.
    EXPECT_EQ(1, m_pChannel->m_nReads.load());
    ASSERT_TRUE(m_loop.PeerWrite(" again"));
    ASSERT_TRUE(WaitInput());
    EXPECT_EQ(0, m_pProtocol->HandleInput());
    EXPECT_EQ("hello again", sink.m_bytes);
    EXPECT_TRUE(m_errors.Events().empty());
}

TEST_F(ChannelProtocolTest, HandleInput_PartialPackageStaysAndIsCompletedByTheNextRead) {
    CLineUpper upper(&m_reactor);
    upper.AttachLower(m_pProtocol.get(), 0);
    ASSERT_TRUE(m_loop.PeerWrite("first\nsec"));
    ASSERT_TRUE(WaitInput());
    EXPECT_EQ(0, m_pProtocol->HandleInput());
    EXPECT_EQ(std::vector<std::string>({"first"}), upper.m_lines);

    ASSERT_TRUE(m_loop.PeerWrite("ond\nthi"));
    ASSERT_TRUE(WaitInput());
    EXPECT_EQ(0, m_pProtocol->HandleInput());
    EXPECT_EQ(std::vector<std::string>({"first", "second"}), upper.m_lines);

    ASSERT_TRUE(m_loop.PeerWrite("rd\n"));
    ASSERT_TRUE(WaitInput());
    EXPECT_EQ(0, m_pProtocol->HandleInput());
    EXPECT_EQ(std::vector<std::string>({"first", "second", "third"}), upper.m_lines);
}

TEST_F(ChannelProtocolTest, HandleInput_SeveralPackagesInOneReadAreDeliveredInOrder) {
    CLineUpper upper(&m_reactor);
    upper.AttachLower(m_pProtocol.get(), 0);
    ASSERT_TRUE(m_loop.PeerWrite("a\nbb\n\nccc\n"));
    ASSERT_TRUE(WaitInput());
    EXPECT_EQ(0, m_pProtocol->HandleInput());
    EXPECT_EQ(std::vector<std::string>({"a", "bb", "", "ccc"}), upper.m_lines);
    EXPECT_EQ(1, upper.m_nPops);
}

TEST_F(ChannelProtocolTest, HandleInput_ReadsAtMostEightTimesAndLosesNothing) {
    CByteSink sink(&m_reactor);
    sink.AttachLower(m_pProtocol.get(), 0);
    const size_t nTotal = 100000;
    ASSERT_TRUE(m_loop.PeerWrite(Pattern(0, nTotal)));
    ASSERT_TRUE(
        WaitFor([&] { return CLoopback::Pending(m_pChannel->GetId()) >= 9 * RECV_BUFFER_SIZE; }));

    EXPECT_EQ(0, m_pProtocol->HandleInput());
    EXPECT_EQ(8, m_pChannel->m_nReads.load());
    EXPECT_EQ(static_cast<size_t>(8 * RECV_BUFFER_SIZE), sink.m_bytes.size());

    ASSERT_TRUE(WaitFor([&] {
        m_pProtocol->HandleInput();
        return sink.m_bytes.size() >= nTotal;
    }));
    EXPECT_TRUE(sink.m_bytes == Pattern(0, nTotal));
}

TEST_F(ChannelProtocolTest, HandleInput_WithoutUpperKeepsTheBytes) {
    ASSERT_TRUE(m_loop.PeerWrite("early\n"));
    ASSERT_TRUE(WaitInput());
    EXPECT_EQ(0, m_pProtocol->HandleInput());
    CLineUpper upper(&m_reactor);
    upper.AttachLower(m_pProtocol.get(), 0);
    ASSERT_TRUE(m_loop.PeerWrite("late\n"));
    ASSERT_TRUE(WaitInput());
    EXPECT_EQ(0, m_pProtocol->HandleInput());
    EXPECT_EQ(std::vector<std::string>({"early", "late"}), upper.m_lines);
}

TEST_F(ChannelProtocolTest, HandleInput_PeerCloseRaisesReadFailed) {
    CByteSink sink(&m_reactor);
    sink.AttachLower(m_pProtocol.get(), 0);
    ASSERT_TRUE(m_loop.PeerWrite("last words"));
    m_loop.ClosePeer();
    ASSERT_TRUE(WaitInput());
    EXPECT_TRUE(WaitFor([&] { return m_pProtocol->HandleInput() == -1; }));
    EXPECT_EQ("last words", sink.m_bytes);
    const std::vector<CErrorRecorder::TEvent> events = m_errors.Events();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(0x1001, events[0].nEventId);
    EXPECT_EQ(0, events[0].nParam);
    EXPECT_EQ(m_pProtocol.get(), events[0].pParam);
}

TEST_F(ChannelProtocolTest, Send_OnlyCachesAndGetIdsReportsTheWriteIdWhileBytesWait) {
    const int nId = m_pChannel->GetId();
    int nReadId = -5;
    int nWriteId = -5;
    m_pProtocol->GetIds(&nReadId, &nWriteId);
    EXPECT_EQ(nId, nReadId);
    EXPECT_EQ(0, nWriteId);

    SendBytes(m_pProtocol.get(), "queued");
    EXPECT_EQ(0, m_pChannel->m_nWrites.load());
    EXPECT_FALSE(WaitSocket(m_loop.PeerSocket(), OS_POLL_READ, 50));
    m_pProtocol->GetIds(&nReadId, &nWriteId);
    EXPECT_EQ(nId, nReadId);
    EXPECT_EQ(nId, nWriteId);

    EXPECT_EQ(0, m_pProtocol->HandleOutput());
    EXPECT_EQ("queued", m_loop.PeerRead(6));
    m_pProtocol->GetIds(&nReadId, &nWriteId);
    EXPECT_EQ(nId, nReadId);
    EXPECT_EQ(0, nWriteId);

    // A channel that is gone is not watched at all, even with bytes waiting.
    SendBytes(m_pProtocol.get(), "never");
    m_pChannel->Disconnect();
    nReadId = nWriteId = -5;
    m_pProtocol->GetIds(&nReadId, &nWriteId);
    EXPECT_EQ(0, nReadId);
    EXPECT_EQ(0, nWriteId);
    // Nor written: a flush of a disconnected channel does nothing.
    EXPECT_EQ(0, m_pProtocol->Flush());
    EXPECT_TRUE(m_errors.Events().empty());
}

TEST_F(ChannelProtocolTest, Flush_WritesAtMostEightTimesAtMost8192Bytes) {
    CLoopback::SetBufferSize(m_pChannel->GetId(), CLoopback::SEND_BUFFER, 1 << 20);
    const int nPackage = 10000;
    for (int i = 0; i < 10; i++) {
        SendBytes(m_pProtocol.get(), Pattern(static_cast<size_t>(i) * nPackage, nPackage));
    }
    EXPECT_EQ(0, m_pProtocol->Flush());
    EXPECT_EQ(8, m_pChannel->m_nWrites.load());
    EXPECT_LE(m_pChannel->m_nLargestWrite.load(), 8192);
    const long nWritten = m_pChannel->m_nWritten.load();
    EXPECT_LT(nWritten, 10L * nPackage);
    int nReadId = 0;
    int nWriteId = 0;
    m_pProtocol->GetIds(&nReadId, &nWriteId);
    EXPECT_NE(0, nWriteId);

    std::string received = m_loop.PeerRead(static_cast<size_t>(nWritten));
    while (received.size() < 10u * nPackage) {
        ASSERT_EQ(0, m_pProtocol->Flush());
        const std::string more = m_loop.PeerRead(1, 200);
        ASSERT_FALSE(more.empty());
        received += more;
        received += m_loop.PeerRead(static_cast<size_t>(CLoopback::Pending(m_loop.PeerSocket())));
    }
    EXPECT_TRUE(received == Pattern(0, 10u * nPackage));
}

// Written ahead while the socket takes everything; after a short write only a
// writable socket writes again; a failure raises nothing there and is left to
// HandleOutput, which reports it.
TEST_F(ChannelProtocolTest, WriteAhead_WritesWhileTheSocketTakesAllAndLeavesFailuresToOutput) {
    const int nId = m_pChannel->GetId();
    int nReadId = 0;
    int nWriteId = 0;
    m_pProtocol->WriteAhead();
    EXPECT_EQ(0, m_pChannel->m_nWrites.load());  // nothing cached, nothing written
    SendBytes(m_pProtocol.get(), "ahead");
    m_pProtocol->WriteAhead();
    EXPECT_EQ("ahead", m_loop.PeerRead(5));
    m_pProtocol->GetIds(&nReadId, &nWriteId);
    EXPECT_EQ(0, nWriteId);

    m_pChannel->m_nWriteLimit = 3;
    SendBytes(m_pProtocol.get(), "refused");
    m_pProtocol->WriteAhead();
    EXPECT_EQ(2, m_pChannel->m_nWrites.load());
    m_pProtocol->WriteAhead();  // the socket took less: it waits for writability
    EXPECT_EQ(2, m_pChannel->m_nWrites.load());
    m_pChannel->m_nWriteLimit = 0;
    EXPECT_EQ(0, m_pProtocol->HandleOutput());
    EXPECT_EQ("refused", m_loop.PeerRead(7));

    m_pChannel->m_bWritesFail = true;
    SendBytes(m_pProtocol.get(), "lost");
    m_pProtocol->WriteAhead();
    EXPECT_EQ(4, m_pChannel->m_nWrites.load());
    EXPECT_TRUE(m_errors.Events().empty());
    m_pProtocol->GetIds(&nReadId, &nWriteId);
    EXPECT_EQ(nId, nWriteId);  // still watched, so that the failure comes out
    EXPECT_GT(0, m_pProtocol->HandleOutput());
    const std::vector<CErrorRecorder::TEvent> events = m_errors.Events();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(0x1002, events[0].nEventId);
}

TEST_F(ChannelProtocolTest, Flush_StopsAtTheFirstShortWrite) {
    m_pChannel->m_nWriteLimit = 5000;
    SendBytes(m_pProtocol.get(), Pattern(0, 18000));
    EXPECT_EQ(0, m_pProtocol->Flush());
    EXPECT_EQ(1, m_pChannel->m_nWrites.load());
    EXPECT_EQ(5000, m_pChannel->m_nWritten.load());
    EXPECT_EQ(0, m_pProtocol->HandleOutput());
    EXPECT_EQ(2, m_pChannel->m_nWrites.load());
    EXPECT_TRUE(m_loop.PeerRead(10000) == Pattern(0, 10000));
}

// The peer reads nothing while a lot is queued: the socket fills and takes
// less than a flush offers; the rest must stay at the front of the cache and
// go first on the next writable events, through the reactor as for a session.
void ChannelProtocolTest::TransferThroughAFullSocket(size_t nTotal) {
    CLoopback::SetBufferSize(m_pChannel->GetId(), CLoopback::SEND_BUFFER, 4096);
    size_t nQueued = 0;
    for (int i = 0; nQueued < nTotal; i++) {
        const size_t nLength = std::min(
            nTotal - nQueued, 1 + (static_cast<size_t>(i) * 7919) % 19999);  // up to a block
        SendBytes(m_pProtocol.get(), Pattern(nQueued, nLength));
        nQueued += nLength;
    }
    m_reactor.RegisterIO(m_pProtocol.get());
    ASSERT_TRUE(m_reactor.Create());
    ASSERT_TRUE(WaitFor([&] { return m_pChannel->m_nShortWrites.load() > 0; }));
    EXPECT_LT(m_pChannel->m_nWritten.load(), static_cast<long>(nTotal));

    const std::string received = m_loop.PeerRead(nTotal, 5000);
    ASSERT_EQ(nTotal, received.size());
    EXPECT_TRUE(received == Pattern(0, nTotal));

    m_reactor.Stop();
    m_reactor.Join();
    EXPECT_EQ(static_cast<long>(nTotal), m_pChannel->m_nWritten.load());
    int nReadId = 0;
    int nWriteId = 0;
    m_pProtocol->GetIds(&nReadId, &nWriteId);
    EXPECT_EQ(0, nWriteId);
    EXPECT_TRUE(m_errors.Events().empty());
}

TEST_F(ChannelProtocolTest, HandleOutput_FullSocketLeavesTheRestAtTheFrontOfTheCache) {
    TransferThroughAFullSocket(800000);
    // Linux takes a small write whole or not at all: here the socket refused.
    EXPECT_GT(m_pChannel->m_nShortWrites.load(), 0);
}

TEST_F(ChannelProtocolTest, HandleOutput_PartialWriteLeavesTheRestAtTheFrontOfTheCache) {
    // A socket that takes at most 5000 bytes per call: every write that offers
    // more is cut short, the way a nearly full socket cuts it on other systems.
    m_pChannel->m_nWriteLimit = 5000;
    TransferThroughAFullSocket(300000);
    EXPECT_GT(m_pChannel->m_nPartialWrites.load(), 0);
}

TEST_F(ChannelProtocolTest, OnTimer_FlushesEverySecondWithoutWritableEvents) {
    SendBytes(m_pProtocol.get(), "by timer");
    // Not registered for sockets: only timer 1 can write.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_reactor.Create());
    EXPECT_EQ("by timer", m_loop.PeerRead(8, 3000));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(800));
    EXPECT_LE(elapsed, std::chrono::milliseconds(2000));
}

TEST_F(ChannelProtocolTest, Flush_WriteFailureRaisesWriteFailed) {
    // The peer closes with unread bytes, which resets the connection.
    SendBytes(m_pProtocol.get(), "unread");
    ASSERT_EQ(0, m_pProtocol->Flush());
    ASSERT_TRUE(WaitFor([&] { return CLoopback::Pending(m_loop.PeerSocket()) == 6; }));
    m_loop.ClosePeer();
    ASSERT_TRUE(WaitSocket(m_pChannel->GetId(), OS_POLL_READ));

    SendBytes(m_pProtocol.get(), "into the void");
    EXPECT_LT(m_pProtocol->Flush(), 0);
    const std::vector<CErrorRecorder::TEvent> events = m_errors.Events();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(0x1002, events[0].nEventId);
    EXPECT_EQ(0, events[0].nParam);
    EXPECT_EQ(m_pProtocol.get(), events[0].pParam);
}

TEST_F(ChannelProtocolTest, Send_RefusesAPackageTheCacheCannotHoldAndQueuesNothingOfIt) {
    struct TCase {
        size_t nLength;
        int nExpected;
    };
    const size_t BLOCK = CChannelProtocol::SEND_BLOCK_SIZE;
    const TCase CASES[] = {{1, 0}, {BLOCK, 0}, {BLOCK + 1, -1}, {5 * BLOCK, -1}, {77, 0}};
    CLoopback::SetBufferSize(m_pChannel->GetId(), CLoopback::SEND_BUFFER, 1 << 20);
    std::string expected;
    for (const TCase &test : CASES) {
        SCOPED_TRACE(test.nLength);
        // The pattern continues from what was accepted, so a refused package
        // that left bytes behind shows in the stream.
        const std::string bytes = Pattern(expected.size(), test.nLength);
        EXPECT_EQ(test.nExpected, SendBytes(m_pProtocol.get(), bytes));
        if (test.nExpected == 0) {
            expected += bytes;
        }
    }
    std::string received;
    ASSERT_TRUE(WaitFor([&] {
        if (m_pProtocol->Flush() < 0) {
            return true;
        }
        received += m_loop.PeerRead(static_cast<size_t>(CLoopback::Pending(m_loop.PeerSocket())));
        return received.size() >= expected.size();
    }));
    EXPECT_FALSE(WaitSocket(m_loop.PeerSocket(), OS_POLL_READ, 50));
    EXPECT_TRUE(received == expected);
    EXPECT_TRUE(m_errors.Events().empty());
}

TEST(ChannelProtocolDescriptorTest, ConnectionMadeWhileStandardInputIsClosedIsWatched) {
    const std::unique_ptr<CServiceName> serverName = QuietServiceName("tcp://127.0.0.1:0");
    CTcpServer server(serverName.get());
    ASSERT_GT(server.GetPort(), 0);
    const std::unique_ptr<CServiceName> clientName =
        QuietServiceName("tcp://127.0.0.1:" + std::to_string(server.GetPort()));
    // The client's socket would be descriptor 0, which means "no socket".
    CStandardInputClosed closed;
    ChannelPtr client(CNetworkFactory::GetInstance()->Connect(clientName.get()));
    ASSERT_NE(nullptr, client);
    ChannelPtr peer;
    ASSERT_TRUE(WaitFor([&] {
        peer.reset(server.Accept());
        return peer != nullptr;
    }));

    CSelectReactor reactor;
    CChannelProtocol protocol(&reactor, client.get(), RECV_BUFFER_SIZE);
    CLockedSink sink(&reactor);
    sink.AttachLower(&protocol, 0);
    reactor.RegisterIO(&protocol);
    ASSERT_TRUE(reactor.Create());
    EXPECT_EQ(5, peer->Write(5, "hello"));
    EXPECT_TRUE(WaitFor([&] { return sink.Bytes() == "hello"; }, std::chrono::seconds(2)));
    reactor.Stop();
    reactor.Join();
}
