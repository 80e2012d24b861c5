// The fault battery: a front that misbehaves in one way in the middle of the
// private topic. For each fault the library gives the connection up with
// the fault's reason (or keeps it, where the fault is no reason to drop it),
// connects again on its own and, after the next login, the topic resumes
// where it stopped: every private package is delivered exactly once.
// Requests made during the fault return; Release returns within 1 s.
#include <algorithm>
#include <chrono>
#include <functional>

#include "traderapi_fixture.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A private order package as the wire has it: framing (type 2), compression
// (type 1, method 0), the FTDC header and the order field. nClaimedLength
// above 0 replaces the FTDC content length, to make a bad package.
Bytes FramedPrivateOrder(unsigned int nNumber, int nClaimedLength = 0) {
    CFTDOvixOrderField order;
    std::memset(&order, 0, sizeof(order));
    std::snprintf(order.OrderSysID, sizeof(order.OrderSysID), "%u", nNumber);
    CFtdcPackage package;
    package.Allocate(4000, 1000);
    package.PreparePackage(TID_RtnOrder, FTDC_CHAIN_LAST, 1);
    package.SetSequenceSeries(PRIVATE_SERIES);
    package.SetSequenceNumber(nNumber);
    package.AddField(DescriptorOf<CFTDOvixOrderField>(), &order);
    package.MakePackage();
    const size_t nLength = static_cast<size_t>(package.Length());
    Bytes bytes(6 + nLength);
    bytes[0] = 2;
    bytes[4] = 1;
    std::memcpy(bytes.data() + 6, package.Data(), nLength);
    if (nClaimedLength > 0) {
        bytes[6 + 14] = static_cast<unsigned char>(nClaimedLength >> 8);
        bytes[6 + 15] = static_cast<unsigned char>(nClaimedLength);
    }
    const size_t nFramed = bytes.size() - 4;
    bytes[2] = static_cast<unsigned char>(nFramed >> 8);
    bytes[3] = static_cast<unsigned char>(nFramed);
    return bytes;
}

Bytes Repeated(const Bytes &unit, int nTimes) {
    Bytes bytes;
    for (int i = 0; i < nTimes; i++) {
        bytes.insert(bytes.end(), unit.begin(), unit.end());
    }
    return bytes;
}

struct TFaultCase {
    const char *pszName;
    // Done to the front once private packages 1 to 3 have been taken.
    std::function<void(CFrontSimulator &)> fault;
    int nReason;  // -1: the connection stays
    // The packages taken when the fault has passed, so where the next
    // login asks the private topic from.
    int nTaken;
};

void PrintTo(const TFaultCase &c, std::ostream *pOut) {
    *pOut << c.pszName;
}

const TFaultCase FAULTS[] = {
    // The front stops sending, heartbeats too: the read time-out.
    {"Silence", [](CFrontSimulator &front) { front.SetSilent(true); }, 0x2001, 3},
    {"CloseInThePackage",
     [](CFrontSimulator &front) {
         const Bytes package = FramedPrivateOrder(4);
         front.SendRaw(Bytes(package.begin(), package.begin() + package.size() / 2));
         front.CloseConnections();
     },
     0x1001, 3},
    // Package 4 opens a chain that the close cuts: 4 was taken, the chain
    // goes on with 5 after the login.
    {"CloseInTheChain",
     [](CFrontSimulator &front) {
         CFTDOvixOrderField order;
         std::memset(&order, 0, sizeof(order));
         std::snprintf(order.OrderSysID, sizeof(order.OrderSysID), "4");
         front.Send(TID_RtnOrder, PRIVATE_SERIES, 4, 0, FTDC_CHAIN_CONTINUE,
                    [&](CFtdcPackage &package) {
                        package.AddField(DescriptorOf<CFTDOvixOrderField>(), &order);
                    });
         front.CloseConnections();
     },
     0x1001, 4},
    {"BadFramingExtension",
     [](CFrontSimulator &front) {
         front.SendRaw({2, 1, 0, 0});
     },
     0x2003, 3},
    {"BadFramingLength",
     [](CFrontSimulator &front) {
         front.SendRaw({2, 0, 0x10, 0x01});
     },
     0x2003, 3},
    {"BadFtdcLength", [](CFrontSimulator &front) { front.SendRaw(FramedPrivateOrder(4, 5)); },
     0xA001, 3},
    {"Gap", [](CFrontSimulator &front) { SendPrivateOrder(front, 5); }, 0xA001, 3},
    // A compressed package whose encoding ends inside an escape.
    {"CompressedGarbage",
     [](CFrontSimulator &front) {
         front.SendRaw({2, 0, 0, 4, 1, 3, 0x41, 0xE0});
     },
     0xA001, 3},
    // A frame that claims 4000 bytes and never brings them: nothing is
    // received whole any more, heartbeats included.
    {"FrameThatNeverEnds",
     [](CFrontSimulator &front) {
         front.SendRaw({2, 0, 0x0F, 0xA0, 1, 0, 7});
     },
     0x2001, 3},
    {"Duplicate", [](CFrontSimulator &front) { SendPrivateOrder(front, 3); }, -1, 3},
    {"HeartbeatStorm",
     [](CFrontSimulator &front) {
         front.SendRaw(Repeated({0, 2, 0, 0, 5, 0}, 20000));
     },
     -1, 3},
    {"ZeroLengthFrames",
     [](CFrontSimulator &front) {
         front.SendRaw(Repeated({2, 0, 0, 0}, 20000));
     },
     -1, 3},
};

class TraderApiFaultTest : public TraderApiFixture,
                           public testing::WithParamInterface<TFaultCase> {};

}  // namespace

TEST_P(TraderApiFaultTest, ReportsTheReasonReconnectsAndResumesWithNothingLostOrRepeated) {
    const TFaultCase &c = GetParam();
    // Only logins are answered: the orders below stay unanswered, so that
    // the private topic carries the test's packages alone.
    m_front.SetResponder(AnswerLoginWith(FRONT_TRADING_DAY, nullptr));
    COvixFtdcTraderApi *pApi = NewApi(&m_spi, m_flowDir.Path(), m_front.GetPort());
    pApi->SetHeartbeatTimeout(4);
    pApi->SubscribePrivate(1);
    pApi->Init();
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("up"); }));
    ASSERT_TRUE(Login(pApi, m_spi, 1));
    for (unsigned int n = 1; n <= 3; n++) {
        SendPrivateOrder(m_front, n);
    }
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("OnRtnOrder 3"); }));

    c.fault(m_front);
    // Requests during the fault return (queued, or refused once the
    // connection is gone), whatever the front does.
    for (int i = 0; i < 3; i++) {
        const int nResult = InsertOrder(pApi, 100 + i);
        EXPECT_TRUE(nResult == 0 || nResult == -1) << nResult;
    }
    if (c.nReason != -1) {
        ASSERT_TRUE(WaitFor([&] { return m_spi.Count("lost") == 1; }, std::chrono::seconds(10)));
        EXPECT_TRUE(m_spi.Has("lost " + std::to_string(c.nReason)));
        m_front.SetSilent(false);
        ASSERT_TRUE(WaitFor([&] { return m_spi.Count("up") == 2; }, std::chrono::seconds(10)));
        ASSERT_TRUE(Login(pApi, m_spi, 2));
        const std::vector<std::pair<int, int>> starts =
            LoginStarts(LastReceived(m_front, TID_ReqUserLogin));
        EXPECT_NE(starts.end(), std::find(starts.begin(), starts.end(),
                                          std::make_pair(int(PRIVATE_SERIES), c.nTaken)));
    } else {
        EXPECT_EQ(0, m_spi.Count("lost"));
    }
    const unsigned int nLast = static_cast<unsigned int>(c.nTaken) + 2;
    for (unsigned int n = static_cast<unsigned int>(c.nTaken) + 1; n <= nLast; n++) {
        SendPrivateOrder(m_front, n);
    }
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("OnRtnOrder " + std::to_string(nLast)); }));
    const std::vector<std::string> events = m_spi.Events();
    for (unsigned int n = 1; n <= nLast; n++) {
        EXPECT_EQ(1, std::count(events.begin(), events.end(), "OnRtnOrder " + std::to_string(n)))
            << n;
    }
    EXPECT_EQ(static_cast<int>(nLast), m_spi.Count("OnRtnOrder"));
    // The count file advances after the package's callbacks have run.
    const std::string countLine = CountLine(FRONT_TRADING_DAY_PHASE, static_cast<int>(nLast));
    WaitFor([&] { return m_flowDir.Read("Private.con") == countLine; });
    EXPECT_EQ(countLine, m_flowDir.Read("Private.con"));

    const auto start = std::chrono::steady_clock::now();
    Release(pApi);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

INSTANTIATE_TEST_SUITE_P(Faults, TraderApiFaultTest, testing::ValuesIn(FAULTS),
                         CaseName<TFaultCase>);
