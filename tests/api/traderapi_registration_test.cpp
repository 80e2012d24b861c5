// What the application registers, end to end: fronts and topics registered
// while the library runs, and addresses that could never work, which are
// refused without ending the process.
#include "channeltestkit.h"
#include "traderapi_fixture.h"

namespace {

typedef std::vector<std::pair<int, int>> Starts;

class TraderApiRegistrationTest : public TraderApiFixture {};

std::string Loopback(int nPort) {
    return "tcp://127.0.0.1:" + std::to_string(nPort);
}

// A front registered after Init is tried: by the pass that is running when
// it reaches it, or else by the next one.
TEST_F(TraderApiRegistrationTest, FrontAddedAfterInitIsConnectedTo) {
    const CRefusedPort refused;
    COvixFtdcTraderApi *pApi = NewApi(&m_spi, m_flowDir.Path(), refused.Port());
    pApi->Init();
    std::string front = Loopback(m_front.GetPort());
    pApi->AddFront(&front[0]);
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("up"); }, std::chrono::seconds(8)));
    EXPECT_EQ(1, m_front.GetConnectionCount());
    ASSERT_TRUE(Login(pApi, m_spi, 1));
}

// A topic subscribed while connected is asked for from the next connection
// on; the login of the current one asks only for what its session receives.
TEST_F(TraderApiRegistrationTest, TopicSubscribedWhileConnectedStartsWithTheNextConnection) {
    COvixFtdcTraderApi *pApi = Connect(m_spi, 0);
    ASSERT_NE(nullptr, pApi);
    pApi->SubscribePublic(0);
    pApi->SubscribeUser(2);
    ASSERT_TRUE(Login(pApi, m_spi, 1));
    EXPECT_EQ((Starts{{1, 0}, {2, 0}, {4, 0}}),
              LoginStarts(LastReceived(m_front, TID_ReqUserLogin)));

    m_front.CloseConnections();
    ASSERT_TRUE(WaitFor([&] { return m_spi.Count("up") == 2; }, std::chrono::seconds(8)));
    ASSERT_TRUE(Login(pApi, m_spi, 2));
    EXPECT_EQ((Starts{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, -1}}),
              LoginStarts(LastReceived(m_front, TID_ReqUserLogin)));
}

// Each malformed address is refused with one line on standard error and
// never tried; the well-formed front beside them is used.
TEST_F(TraderApiRegistrationTest, MalformedAddressesAreRefusedAndTheGoodFrontIsUsed) {
    testing::internal::CaptureStderr();
    COvixFtdcTraderApi *pApi = NewApi(&m_spi, m_flowDir.Path(), m_front.GetPort());
    std::string expected;
    for (const TMalformedAddress &malformed : MALFORMED_ADDRESSES) {
        std::string address = malformed.pszAddress;
        pApi->AddFront(&address[0]);
        pApi->AddNameServer(&address[0]);
        expected += RefusalLine(malformed) + RefusalLine(malformed);  // front, name server
    }
    EXPECT_EQ(expected, testing::internal::GetCapturedStderr());
    pApi->Init();
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("up"); }));
    ASSERT_TRUE(Login(pApi, m_spi, 1));
    EXPECT_EQ(1, m_front.GetConnectionCount());
}

}  // namespace
