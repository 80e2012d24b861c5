// Fronts that take the connection and then stall it: one that never reads
// nor writes, and TLS fronts whose handshake comes one byte a second or not
// at all. The library gives each up in bounded time, requests return
// meanwhile, and Release, during the stall or after it, returns within 1 s.
#include <chrono>
#include <memory>

#include "channeltestkit.h"
#include "network/servicename.h"
#include "silentlistener.h"
#include "tcpnetwork/tcpserver.h"
#include "traderapi_fixture.h"

namespace {

using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

// A loopback listener whose accepted connection the test holds and does
// with it only what the test says.
class CStallingFront {
public:
    CStallingFront() {
        testing::internal::CaptureStdout();  // port 0 is reported when parsed
        m_pName.reset(new CServiceName("tcp://127.0.0.1:0"));
        testing::internal::GetCapturedStdout();
        m_pServer.reset(new CTcpServer(m_pName.get()));
    }
    int GetPort() const { return m_pServer->GetPort(); }
    // The client's connection, once it has come.
    CChannel *Accepted() {
        CChannel *pChannel = nullptr;
        WaitFor([&] { return (pChannel = m_pServer->Accept()) != nullptr; });
        m_accepted.reset(pChannel);
        return pChannel;
    }

private:
    std::unique_ptr<CServiceName> m_pName;
    std::unique_ptr<CTcpServer> m_pServer;
    ChannelPtr m_accepted;
};

class TraderApiStalledFrontTest : public TraderApiFixture {
protected:
    // Release, timed.
    Clock::duration TimedRelease(COvixFtdcTraderApi *pApi) {
        const Clock::time_point start = Clock::now();
        Release(pApi);
        return Clock::now() - start;
    }

    // A started API object with the stalling front as its only front and
    // the private topic subscribed.
    COvixFtdcTraderApi *StartOn(const char *pszKind, unsigned int nHeartbeatTimeout) {
        std::string front =
            std::string(pszKind) + "://127.0.0.1:" + std::to_string(m_stalling.GetPort());
        COvixFtdcTraderApi *pApi = COvixFtdcTraderApi::CreateFtdcTraderApi(m_flowDir.Path());
        m_apis.push_back(pApi);
        pApi->SetCallback(&m_spi);
        pApi->AddFront(&front[0]);
        if (nHeartbeatTimeout != 0) {
            pApi->SetHeartbeatTimeout(nHeartbeatTimeout);
        }
        pApi->SubscribePrivate(1);
        pApi->Init();
        return pApi;
    }

    CStallingFront m_stalling;
};

const unsigned char TLS_RECORD_START[] = {0x16, 0x03, 0x01, 0x00, 0x40, 0x02, 0x00};

// Reads and drops what the channel holds: the bytes read, or -1 once the
// client has closed its end.
int ReadAndDrop(CChannel *pChannel) {
    char buffer[4096];
    int nTotal = 0;
    int nRead;
    while ((nRead = pChannel->Read(sizeof(buffer), buffer)) > 0) {
        nTotal += nRead;
    }
    return nRead < 0 ? -1 : nTotal;
}

struct THandshakeStallCase {
    const char *pszName;
    int nBytesFed;  // of TLS_RECORD_START, one a second, before Release
};

void PrintTo(const THandshakeStallCase &c, std::ostream *pOut) {
    *pOut << c.pszName;
}

class TraderApiHandshakeStallTest : public TraderApiStalledFrontTest,
                                    public testing::WithParamInterface<THandshakeStallCase> {};

}  // namespace

TEST_F(TraderApiStalledFrontTest, FrontThatNeverReadsIsGivenUpAtTheReadTimeout) {
    COvixFtdcTraderApi *pApi = StartOn("tcp", 4);
    ASSERT_NE(nullptr, m_stalling.Accepted());
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("up"); }));
    EXPECT_EQ(0, ReqLogin(pApi, 1));
    for (int i = 0; i < 50; i++) {
        const int nResult = InsertOrder(pApi, 10 + i);
        EXPECT_TRUE(nResult == 0 || nResult == -1) << nResult;
    }
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("lost 8193"); }, seconds(10)));
    EXPECT_LT(TimedRelease(pApi), seconds(1));
}

// The start of a TLS record, fed a byte a second: the handshake never ends
// by itself, the client's limit ends it.
TEST_F(TraderApiStalledFrontTest, TlsHandshakeFedOneByteASecondIsGivenUpWithinItsLimit) {
    COvixFtdcTraderApi *pApi = StartOn("ssl", 0);
    CChannel *pServerEnd = m_stalling.Accepted();
    ASSERT_NE(nullptr, pServerEnd);
    const Clock::time_point start = Clock::now();
    bool bClosed = false;
    for (size_t i = 0; !bClosed && i < 8; i++) {
        WaitFor([&] { return Clock::now() - start >= seconds(static_cast<int>(i)); });
        if (i < sizeof(TLS_RECORD_START)) {
            pServerEnd->Write(1, reinterpret_cast<const char *>(&TLS_RECORD_START[i]));
        }
        // What the client sent (its hello) is read and dropped.
        bClosed = ReadAndDrop(pServerEnd) < 0;
    }
    EXPECT_TRUE(bClosed);
    EXPECT_LT(Clock::now() - start, seconds(7));
    EXPECT_FALSE(m_spi.Has("up"));
    EXPECT_LT(TimedRelease(pApi), seconds(1));
}

// Release while the handshake waits for the front gives the attempt up: it
// returns within 1 s, the object's threads are gone and its socket closed.
TEST_P(TraderApiHandshakeStallTest, ReleaseDuringTheHandshakeReturnsAndFreesTheObject) {
    const THandshakeStallCase &c = GetParam();
    const int nThreads = ThreadCount();
    COvixFtdcTraderApi *pApi = StartOn("ssl", 0);
    CChannel *pServerEnd = m_stalling.Accepted();
    ASSERT_NE(nullptr, pServerEnd);
    // The client's hello has come: the handshake now waits for the front.
    ASSERT_TRUE(WaitFor([&] { return ReadAndDrop(pServerEnd) > 0; }));
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < c.nBytesFed; i++) {
        WaitFor([&] { return Clock::now() - start >= seconds(i); });
        pServerEnd->Write(1, reinterpret_cast<const char *>(&TLS_RECORD_START[i]));
    }
    if (c.nBytesFed > 0) {
        WaitFor([&] { return Clock::now() - start >= seconds(c.nBytesFed); });
    }

    const Clock::duration elapsed = TimedRelease(pApi);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 1000);
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() == nThreads; }, seconds(1)))
        << ThreadCount() << " threads, " << nThreads << " before";
    EXPECT_TRUE(WaitFor([&] { return ReadAndDrop(pServerEnd) < 0; }, seconds(1)));
    EXPECT_FALSE(m_spi.Has("up"));
}

INSTANTIATE_TEST_SUITE_P(Stalls, TraderApiHandshakeStallTest,
                         testing::Values(THandshakeStallCase{"NeverAnswered", 0},
                                         THandshakeStallCase{"FedOneByteASecond", 3}),
                         CaseName<THandshakeStallCase>);
