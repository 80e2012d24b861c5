// The FTDC session end to end over loopback against the front simulator:
// framing, heartbeats and time-outs, compression, series both ways, and the
// literal bytes on the wire.
#include "ftdcprotocol/ftdcsession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "datastruct/lockedcachedflow.h"
#include "event/callhandler.h"
#include "frontsim.h"
#include "monitorrecorder.h"
#include "network/networkfactory.h"
#include "network/servicename.h"
#include "waitfor.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// The needle has to turn up as one unbroken run, so a test that joins two packages into one needle
// also proves that nothing went out between them.
bool Contains(const Bytes &haystack, const Bytes &needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

// Records what the client session reports, for the test thread.
class CRecorder : public CSessionCallback, public CFtdcPackageHandler, public CFtdcSubscriber {
public:
    void OnSessionConnected(CSession *) override {}
    // The reason is stored before the flag. The test thread waits for m_bGone and then reads
    // m_nReason, so with the order reversed it could still see the old value.
    void OnSessionDisconnected(CSession *, int nReason) override {
        m_nReason = nReason;
        m_bGone = true;
    }
    void OnSessionWarning(CSession *, int nEventId, int) override {
        if (nEventId == 0x2101) {
            m_nWarnings++;
        }
    }
    // Packages outside the subscribed series arrive here on the reactor thread while the test
    // thread polls Tids(), hence the lock around the vector.
    int HandlePackage(CFtdcPackage *pPackage, CFtdcSession *) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_tids.push_back(pPackage->GetTID());
        return 0;
    }
    // Series 2 is the one this subscriber takes. The tests therefore send their numbered packages
    // with series 2, and those come in through the one-argument HandlePackage.
    uint16_t GetSequenceSeries() override { return 2; }
    int GetReceivedCount() override { return m_nSeriesCount; }
    // The count is taken from the package's own number instead of being incremented. The session
    // asks for it through GetReceivedCount, so after package 5 the next one expected is 6.
    void HandlePackage(CFtdcPackage *pPackage) override {
        m_nSeriesCount = static_cast<int>(pPackage->GetSequenceNumber());
        m_nContentLength = pPackage->Length();
    }
    void OnPackageDropped(CFtdcPackage *pPackage) override {
        m_nLastDropped = static_cast<int>(pPackage->GetSequenceNumber());
    }
    // Returns a copy made under the lock, so the caller can compare it while the reactor thread
    // goes on appending.
    std::vector<unsigned int> Tids() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_tids;
    }

    // Starts at -1 because 0 is a real reason here: it is what an orderly Disconnect(0) reports.
    std::atomic<int> m_nReason{-1};
    std::atomic<bool> m_bGone{false};
    std::atomic<int> m_nWarnings{0};
    std::atomic<int> m_nSeriesCount{0};
    std::atomic<int> m_nContentLength{0};
    std::atomic<int> m_nLastDropped{0};

private:
    std::mutex m_lock;
    std::vector<unsigned int> m_tids;
};

// Fixture with one client session connected to a front simulator on the loopback interface. The
// session belongs to the reactor thread, so tests touch it only inside RunOnReactor and learn the
// results from the recorder or from the front.
class FtdcSessionTest : public testing::Test {
public:
    // A package from the front as raw bytes: framing, compression, FTDC header.
    static Bytes FramedFtdc(unsigned int nTid, uint16_t wSeries, unsigned int nNumber,
                            const Bytes &content, int nClaimedLength);

protected:
    // The front starts first because its port goes into the location string. Session creation and
    // registration share one reactor call, so the callbacks are in place before the reactor can
    // handle any input for the session.
    void SetUp() override {
        ASSERT_TRUE(m_front.Start());
        ASSERT_TRUE(m_reactor.Create());
        const std::string location = "tcp://127.0.0.1:" + std::to_string(m_front.GetPort());
        CServiceName name(location.c_str());
        CChannel *pChannel = CNetworkFactory::GetInstance()->Connect(&name);
        ASSERT_NE(nullptr, pChannel);
        RunOnReactor([&] {
            m_pSession = new CFtdcSession(&m_reactor, pChannel);
            m_reactor.RegisterIO(m_pSession);
            m_pSession->SetCallback(&m_recorder);
            m_pSession->SetPackageHandler(&m_recorder);
            m_pSession->RegisterSubscriber(&m_recorder);
        });
        // Waits until the front has counted the connection too; otherwise a test's first SendRaw
        // or CloseConnections could run before there is a session to act on.
        ASSERT_TRUE(WaitFor([&] { return m_front.GetSessionCount() == 1; }));
    }
    void TearDown() override {
        RunOnReactor([&] {
            // Tests that end the session themselves leave m_pSession unusable, so it is touched
            // only while no disconnect has been reported. The check runs on the reactor thread,
            // which keeps it in order with the session's own events.
            if (!m_recorder.m_bGone) {
                m_pSession->Disconnect(0);
            }
        });
        // The reactor thread is joined before the members it works with are destroyed, and the
        // front stays up until the client side has finished.
        m_reactor.Stop();
        m_reactor.Join();
        m_front.Stop();
    }
    // The lambdas capture locals by reference and the tests read the results straight afterwards,
    // so this depends on Run returning only when the call has been carried out.
    void RunOnReactor(std::function<void()> call) { m_caller.Run(call); }
    CFrontSimulator m_front;
    CSelectReactor m_reactor;
    CCallHandler m_caller{&m_reactor};
    CRecorder m_recorder;
    CFtdcSession *m_pSession = nullptr;  // reactor thread only
};

Bytes FtdcSessionTest::FramedFtdc(unsigned int nTid, uint16_t wSeries, unsigned int nNumber,
                                  const Bytes &content, int nClaimedLength) {
    // framing (4), compression (2), FTDC header (20), then the content
    Bytes bytes(26 + content.size(), 0);
    // The framing length covers everything behind the first four bytes. With empty content it is 2
    // + 20 + 0 = 22, sent as 0x00 0x16.
    const unsigned int nFramed = 2 + 20 + static_cast<unsigned int>(content.size());
    bytes[0] = 2;
    bytes[2] = static_cast<unsigned char>(nFramed >> 8);
    bytes[3] = static_cast<unsigned char>(nFramed);
    bytes[4] = 1;
    bytes[6] = 1;
    bytes[7] = 'L';
    bytes[8] = static_cast<unsigned char>(wSeries >> 8);
    bytes[9] = static_cast<unsigned char>(wSeries);
    for (int i = 0; i < 4; i++) {
        bytes[10 + i] = static_cast<unsigned char>(nTid >> (24 - 8 * i));
        bytes[14 + i] = static_cast<unsigned char>(nNumber >> (24 - 8 * i));
    }
    // The content length in the FTDC header comes from the caller, not from content.size(), so
    // that a test can make it disagree with the framing length. The field count at offsets 18 and
    // 19 stays 0 even when the content holds a frame.
    bytes[20] = static_cast<unsigned char>(nClaimedLength >> 8);
    bytes[21] = static_cast<unsigned char>(nClaimedLength);
    std::copy(content.begin(), content.end(), bytes.begin() + 26);
    return bytes;
}

// Appends nCount order requests without fields to the flow.
void AppendEmptyOrders(CLockedCachedFlow *pFlow, int nCount) {
    CFtdcPackage package;
    package.Allocate(4000, 1000);
    // Each round prepares the same package afresh. Without a field, MakePackage leaves just the 20
    // header bytes to append.
    for (int i = 0; i < nCount; i++) {
        package.PreparePackage(0x5020, 'L', 1);
        package.MakePackage();
        pFlow->Append(package.Data(), package.Length());
    }
}

}  // namespace

// A request for 3 seconds must come out as 4: with 3, the integer division (3 - 1) / 3 would give
// an interval of 0. The 120 is used as it is, and 39 is the 0x27 at the end of the second package.
TEST_F(FtdcSessionTest, ReadTimeoutSendsTheIntervalPackage) {
    RunOnReactor([&] {
        m_pSession->SetReadTimeout(3);
        EXPECT_EQ(4u, m_pSession->GetFramingProtocol()->GetReadTimeout());
        EXPECT_EQ(1u, m_pSession->GetFramingProtocol()->GetWarningInterval());
        m_pSession->SetReadTimeout(120);
    });
    // (4 - 1) / 3 = 1 s, then (120 - 1) / 3 = 39 s.
    const Bytes first = {0x00, 0x06, 0x00, 0x00, 0x07, 0x04, 0x00, 0x00, 0x00, 0x01};
    const Bytes second = {0x00, 0x06, 0x00, 0x00, 0x07, 0x04, 0x00, 0x00, 0x00, 0x27};
    Bytes both = first;
    both.insert(both.end(), second.begin(), second.end());
    EXPECT_TRUE(WaitFor([&] { return Contains(m_front.GetRawReceived(), both); }));
}

// The front's time-out of 4 gives (4 - 1) / 3 = 1 second as the client's write interval. The
// heartbeat has no content, just a two-byte extension: tag 5 with data length 0.
TEST_F(FtdcSessionTest, HeartbeatLeavesAfterTheWriteIntervalThePeerAsked) {
    m_front.SetReadTimeout(4);  // asks the client for a package every second
    const Bytes heartbeat = {0x00, 0x02, 0x00, 0x00, 0x05, 0x00};
    EXPECT_TRUE(WaitFor([&] { return Contains(m_front.GetRawReceived(), heartbeat); },
                        std::chrono::seconds(4)));
    EXPECT_FALSE(m_recorder.m_bGone);
}

// The 3 seconds become a time-out of 4 with a warning interval of 1, so the warning comes well
// before the end and the session must still be up at that point. The longer waiting limits are
// slack for a slow machine.
TEST_F(FtdcSessionTest, SilentFrontGivesAWarningThenTheReadTimeout) {
    m_front.SetSilent(true);
    RunOnReactor([&] { m_pSession->SetReadTimeout(3); });
    ASSERT_TRUE(WaitFor([&] { return m_recorder.m_nWarnings > 0; }, std::chrono::seconds(6)));
    EXPECT_FALSE(m_recorder.m_bGone);
    ASSERT_TRUE(WaitFor([&] { return m_recorder.m_bGone.load(); }, std::chrono::seconds(8)));
    EXPECT_EQ(0x2001, m_recorder.m_nReason);
}

// One malformed input and the disconnect reason it must lead to. The name becomes part of the test
// name, so it has to be unique and made of letters, digits and underscores.
struct TBadPackageCase {
    const char *pszName;
    Bytes bytes;
    int nReason;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TBadPackageCase. It makes messages show the case name instead of a dump of the object.
void PrintTo(const TBadPackageCase &c, std::ostream *pStream) {
    *pStream << c.pszName;
}

// WithParamInterface adds just the parameter. TestWithParam would bring in a second testing::Test
// base beside the one FtdcSessionTest already has.
class FtdcSessionBadPackageTest : public FtdcSessionTest,
                                  public testing::WithParamInterface<TBadPackageCase> {};

TEST_P(FtdcSessionBadPackageTest, EndsTheSessionWithItsReason) {
    m_front.SendRaw(GetParam().bytes);
    ASSERT_TRUE(WaitFor([&] { return m_recorder.m_bGone.load(); }));
    EXPECT_EQ(GetParam().nReason, m_recorder.m_nReason);
}

// The cases with 0x2003 break the framing: 0x1001 is 4097 and is refused on the header alone, as
// no content follows. Those with 0xA001 are framed correctly and fail further up: one carries 3
// content bytes but claims 5, the other ends right after the escape byte 0xE0.
INSTANTIATE_TEST_SUITE_P(
    Cases, FtdcSessionBadPackageTest,
    testing::Values(
        TBadPackageCase{"ContentOf4097Bytes", {0x02, 0x00, 0x10, 0x01}, 0x2003},
        TBadPackageCase{"ExtensionLengthOne", {0x00, 0x01, 0x00, 0x00}, 0x2003},
        // Heartbeat intervals whose extension length and data length disagree.
        TBadPackageCase{
            "IntervalDataLongerThanExtension", {0x00, 0x02, 0x00, 0x00, 0x07, 0x04}, 0x2003},
        TBadPackageCase{"IntervalDataShorterThanExtension",
                        {0x00, 0x06, 0x00, 0x00, 0x07, 0x02, 0x00, 0x00, 0x00, 0x3C},
                        0x2003},
        TBadPackageCase{"FtdcContentLengthDisagrees",
                        FtdcSessionTest::FramedFtdc(0x5021, 0, 0, {1, 2, 3}, 5), 0xA001},
        TBadPackageCase{
            "EncodedContentCutAfterEscape", {0x02, 0x00, 0x00, 0x03, 0x01, 0x03, 0xE0}, 0xA001}),
    [](const testing::TestParamInfo<TBadPackageCase> &info) { return info.param.pszName; });

TEST_F(FtdcSessionTest, ClosedConnectionIsAReadFailure) {
    m_front.CloseConnections();
    ASSERT_TRUE(WaitFor([&] { return m_recorder.m_bGone.load(); }));
    EXPECT_EQ(0x1001, m_recorder.m_nReason);
}

TEST_F(FtdcSessionTest, PackagesSplitOrSharingAReadAreEachDeliveredOnce) {
    const Bytes one = FramedFtdc(0x5021, 0, 0, {}, 0);
    const Bytes two = FramedFtdc(0x5023, 0, 0, {0x30, 0x01, 0x00, 0x00}, 4);
    Bytes both = one;
    both.insert(both.end(), two.begin(), two.end());
    m_front.SendRaw(both);
    ASSERT_TRUE(WaitFor([&] { return m_recorder.Tids().size() == 2; }));
    // Half a package, then the rest: delivered once, when complete.
    m_front.SendRaw(Bytes(one.begin(), one.begin() + 7));
    // Seven bytes end just inside the FTDC header, behind 4 of framing and 2 of compression. TCP
    // may still join the halves into one read, and the expected result is the same either way.
    m_front.SendRaw(Bytes(one.begin() + 7, one.end()));
    ASSERT_TRUE(WaitFor([&] { return m_recorder.Tids().size() == 3; }));
    EXPECT_EQ((std::vector<unsigned int>{0x5021, 0x5023, 0x5021}), m_recorder.Tids());
}

TEST_F(FtdcSessionTest, CompressedPackagesAreDecodedBeforeDelivery) {
    m_front.SetCompressed(true);
    m_front.Send(0x5033, 2, 1, 0, 'L', [](CFtdcPackage &package) {
        char *p = package.AddField(0x3031, 379);
        std::fill(p, p + 379, 0);
    });
    ASSERT_TRUE(WaitFor([&] { return m_recorder.m_nSeriesCount == 1; }));
    // Length() no longer includes the FTDC header here, so what remains is the 4-byte frame header
    // and the 379 bytes of field data.
    EXPECT_EQ(4 + 379, m_recorder.m_nContentLength);
}

TEST_F(FtdcSessionTest, SeriesPackagesAreTakenInSequenceAndAGapEndsTheSession) {
    CMonitorRecording monitor(3);
    m_front.Burst(2, 1, 5, 0x5033, 379);
    ASSERT_TRUE(WaitFor([&] { return m_recorder.m_nSeriesCount == 5; }));
    // One numbered behind the count is dropped, visibly: a monitor event and
    // a word to the subscriber.
    m_front.Send(0x5033, 2, 3, 0, 'L', [](CFtdcPackage &) {});
    ASSERT_TRUE(WaitFor([&] { return m_recorder.m_nLastDropped == 3; }));
    EXPECT_EQ(1, monitor.Count("Sequence 3 series 2 package 3 dropped, 6 expected"));
    EXPECT_FALSE(m_recorder.m_bGone);
    // One that skips ahead is not delivered and ends the session.
    m_front.Send(0x5033, 2, 7, 0, 'L', [](CFtdcPackage &) {});
    ASSERT_TRUE(WaitFor([&] { return m_recorder.m_bGone.load(); }));
    EXPECT_EQ(0xA001, m_recorder.m_nReason);
    // The count stays at 5, which shows that package 7 ended the session without reaching the
    // subscriber.
    EXPECT_EQ(5, m_recorder.m_nSeriesCount);
    EXPECT_TRUE(m_recorder.Tids().empty());  // series packages never reach the handler
}

// Series with no subscriber, below the one registered and far beyond it: the
// packages go to the handler as they are, whatever their numbers.
TEST_F(FtdcSessionTest, PackagesOfSeriesWithoutASubscriberGoToTheHandler) {
    const uint16_t SERIES[] = {1, 3, 65535};
    for (uint16_t wSeries : SERIES) {
        m_front.Send(0x5033, wSeries, 7, 0, 'L', [](CFtdcPackage &) {});
    }
    ASSERT_TRUE(WaitFor([&] { return m_recorder.Tids().size() == 3; }));
    EXPECT_EQ(0, m_recorder.m_nSeriesCount);
    EXPECT_FALSE(m_recorder.m_bGone);
}

TEST_F(FtdcSessionTest, RequestFlowLeavesAsASeriesAndOrderlyDisconnectFlushesIt) {
    // A thousand requests of 200 bytes on the wire: many flushes' worth.
    const int COUNT = 1000;
    CLockedCachedFlow flow(false, 10000, 10000);
    CFtdcPackage package;
    package.Allocate(4000, 1000);
    for (int i = 0; i < COUNT; i++) {
        package.PreparePackage(0x5020, 'L', 1);
        package.SetRequestId(static_cast<unsigned int>(i));
        // Request 0 carries no field, so its bytes can be written out in full below. The others
        // are 26 + 4 + 170 = 200 bytes on the wire.
        if (i > 0) {
            std::memset(package.AddField(0x1001, 170), 'x', 170);
        }
        package.MakePackage();
        flow.Append(package.Data(), package.Length());
    }
    // Both calls run in one reactor call, so the reactor gets no turn between them and the
    // requests still waiting have to be sent by Disconnect itself.
    RunOnReactor([&] {
        m_pSession->Publish(&flow, 1, 0);
        m_pSession->Disconnect(0);
    });
    ASSERT_TRUE(WaitFor([&] { return m_front.GetReceivedCount() >= COUNT; }))
        << m_front.GetReceivedCount() << " of " << COUNT << " requests received";
    const std::vector<TFrontReceived> received = m_front.GetReceived();
    ASSERT_EQ(static_cast<size_t>(COUNT), received.size());
    for (int i = 0; i < COUNT; i++) {
        EXPECT_EQ(1, received[i].header.SequenceSeries);
        // The packages went into the flow without series or number; publishing stamps them,
        // counting from 1, while the request id keeps the value it had in the flow.
        EXPECT_EQ(static_cast<unsigned int>(i + 1), received[i].header.SequenceNumber);
        EXPECT_EQ(static_cast<unsigned int>(i), received[i].header.RequestId);
    }
    EXPECT_EQ(0, m_recorder.m_nReason);
    // On the wire: framing type 2, compression type 1 method 0, FTDC header.
    const Bytes first = {0x02, 0x00, 0x00, 0x16, 0x01, 0x00, 0x01, 'L',  0x00,
                         0x01, 0x00, 0x00, 0x50, 0x20, 0x00, 0x00, 0x00, 0x01,
                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_TRUE(Contains(m_front.GetRawReceived(), first));
}

// A flow longer than one turn's publishing keeps the socket watched for
// writing after what was published has left, so the rest follows in the next
// turn at once; once the flow is read out, nothing is watched for writing.
TEST_F(FtdcSessionTest, FlowLongerThanATurnAsksForTheNextTurnAtOnce) {
    // The flow is a local and is destroyed before TearDown runs, which is why this test
    // disconnects the session itself at the end.
    CLockedCachedFlow flow(false, 10000, 10000);
    AppendEmptyOrders(&flow, 100);
    std::vector<int> writeIds;
    RunOnReactor([&] {
        m_pSession->Publish(&flow, 1, 0);
        // Calling GetIds by hand plays the reactor's turns. The loop occupies the reactor thread,
        // so no real turn can publish in between and shift the counts of 40, 80 and 100.
        for (int nTurn = 0; nTurn < 4; nTurn++) {
            int nReadId = 0;
            int nWriteId = 0;
            m_pSession->GetIds(&nReadId, &nWriteId);
            writeIds.push_back(nWriteId);
        }
    });
    ASSERT_EQ(4u, writeIds.size());
    EXPECT_NE(0, writeIds[0]) << "40 of 100 published";
    EXPECT_NE(0, writeIds[1]) << "80 of 100 published";
    EXPECT_EQ(0, writeIds[2]) << "the last 20 published";
    EXPECT_EQ(0, writeIds[3]);
    EXPECT_TRUE(WaitFor([&] { return m_front.GetReceivedCount() >= 100; }));
    // The session must not read the flow after it is gone.
    RunOnReactor([&] { m_pSession->Disconnect(0); });
}

// Drives the publisher directly, with neither a running reactor nor a connection. PublishSend
// returns how many packages it took from the flow, so 100 come out as 40, 40 and 20, and then 0
// once the flow is read out.
TEST(FtdcPublisher, SendsAtMostFortyPerTurn) {
    CSelectReactor reactor;
    CFtdcProtocol protocol(&reactor);
    CLockedCachedFlow flow(false, 10000, 10000);
    AppendEmptyOrders(&flow, 100);
    CFtdcPublisher publisher(&flow, 1, 0, &protocol);
    EXPECT_EQ(40, publisher.PublishSend());
    EXPECT_EQ(40, publisher.PublishSend());
    EXPECT_EQ(20, publisher.PublishSend());
    EXPECT_EQ(0, publisher.PublishSend());
}
