// The trader API end to end, the way an application uses it: the public
// header and the shared library only, against the front simulator on
// loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "OvixFtdcTraderApi.h"
#include "frontscript.h"
#include "frontsim.h"
#include "orderroadspi.h"
#include "platform/osprocess.h"
#include "testrequests.h"
#include "waitfor.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// Each test runs one API object against its own front simulator. A request's return value tells
// only whether it was taken; answers arrive later through m_spi, so the tests wait for recorded
// events before they check anything.
class TraderApiTest : public testing::Test {
protected:
    void SetUp() override {
        // Setting the responder after Start loses nothing, since no client connects before
        // Connect.
        ASSERT_TRUE(m_front.Start());
        m_front.SetResponder(AnswerAsFront);
        // Process id and test name keep parallel runs apart. The trailing underscore matters
        // because the library appends its file names straight to this prefix.
        m_flowPath = testing::TempDir() + "traderapi_" + std::to_string(OsProcessId()) + "_" +
                     testing::UnitTest::GetInstance()->current_test_info()->name() + "_";
        // TearDown leaves these files behind and process ids recur, so leftovers could otherwise
        // pass for this run's counts.
        std::remove((m_flowPath + "Private.con").c_str());
        std::remove((m_flowPath + "TraderApiresume.con").c_str());
    }
    void TearDown() override {
        // Null when SetUp failed at Start, as TearDown runs even then. Otherwise Release must come
        // before m_spi is destroyed, because the library's threads call into it.
        if (m_pApi != nullptr) {
            m_pApi->Release();
        }
        m_front.Stop();
    }
    void Connect(int nResumeType) {
        m_pApi = COvixFtdcTraderApi::CreateFtdcTraderApi(m_flowPath.c_str());
        m_pApi->SetCallback(&m_spi);
        std::string front = "tcp://127.0.0.1:" + std::to_string(m_front.GetPort());
        m_pApi->AddFront(&front[0]);
        // Subscribed before Init: a topic added while connected is asked for only from the next
        // connection on.
        m_pApi->SubscribePrivate(nResumeType);
        m_pApi->Init();
        ASSERT_TRUE(WaitFor([&] { return m_spi.Has("up"); }));
    }
    // Good for one login per test: the request id is fixed at 1, so a second call would be
    // satisfied by the first one's event.
    void Login() {
        ASSERT_EQ(0, ReqLogin(m_pApi, 1));
        ASSERT_TRUE(WaitFor([&] { return m_spi.Has("login 20261222 0 1 last"); }));
    }
    // Later matches overwrite earlier ones. Without a match the result is zeroed with empty
    // content, so check the size before slicing it.
    TFrontReceived LastReceived(unsigned int nTid) {
        TFrontReceived last = {};
        for (const TFrontReceived &received : m_front.GetReceived()) {
            if (received.header.TransactionId == nTid) {
                last = received;
            }
        }
        return last;
    }
    // A file that cannot be opened yields an empty string, not an error.
    std::string FileText(const std::string &path) {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    CFrontSimulator m_front;
    CRecordingSpi m_spi;
    COvixFtdcTraderApi *m_pApi = nullptr;
    std::string m_flowPath;
};

}  // namespace

TEST(TraderApi, GetVersionNeedsNoObject) {
    int nMajor = 0;
    int nMinor = 0;
    EXPECT_STREQ("Win32 QueloAPI v1.23 L300", COvixFtdcTraderApi::GetVersion(nMajor, nMinor));
    EXPECT_EQ(1, nMajor);
    EXPECT_EQ(23, nMinor);
}

TEST_F(TraderApiTest, RequestsBeforeInitFailAndAreLogged) {
    m_pApi = COvixFtdcTraderApi::CreateFtdcTraderApi(m_flowPath.c_str());
    const std::string log = m_flowPath + "request.log";
    std::remove(log.c_str());
    ASSERT_EQ(0, m_pApi->OpenRequestLog(log.c_str()));
    // The refused request still gets its log line, with -1 as the result.
    EXPECT_EQ(-1, InsertOrder(m_pApi, 5));
    CFTDOvixQryExchangeField query = {"EXA"};
    EXPECT_EQ(-1, m_pApi->ReqQryExchange(&query, 6));
    EXPECT_EQ(1, m_pApi->Join());
    const std::string text = FileText(log);
    EXPECT_NE(std::string::npos,
              text.find(",ReqOrderInsert,-1,[CFTDOvixInputOrderField,BrokerID,0001,"));
    EXPECT_EQ(std::string::npos, text.find("ReqQryExchange"));  // queries are not logged
}

TEST_F(TraderApiTest, TheRoadOfOneOrder) {
    Connect(0);
    Login();
    const TFrontReceived login = LastReceived(0x5001);
    // Sent directly: series 0, number 0; the login field and one start per series.
    EXPECT_EQ(0, login.header.SequenceSeries);
    EXPECT_EQ(1u, login.header.RequestId);
    EXPECT_EQ(4, login.header.FieldCount);  // login, series 1, 2 and 4
    // Four bytes precede the field and the last two give its length, high byte first: 00 F6 is
    // 246, so the field ends at 4 + 246 = 250.
    ASSERT_GE(login.content.size(), 4u + 246u);
    EXPECT_EQ((Bytes{0x30, 0x01, 0x00, 0xF6}),
              Bytes(login.content.begin(), login.content.begin() + 4));
    const std::string loginText(login.content.begin() + 4, login.content.begin() + 250);
    EXPECT_NE(std::string::npos, loginText.find("Win32 QueloAPI v1.23 L300"));
    EXPECT_NE(std::string::npos, loginText.find("127.0.0.1"));

    ASSERT_EQ(0, InsertOrder(m_pApi, 7));
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("rsp order ab2701 0 7 last"); }));
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("end 2 2"); }));  // the order, then its trade
    const TFrontReceived order = LastReceived(0x5020);
    EXPECT_EQ(1, order.header.SequenceSeries);
    // The login went out on series 0, so the order is the first package of series 1.
    EXPECT_EQ(1u, order.header.SequenceNumber);
    EXPECT_EQ(7u, order.header.RequestId);
    EXPECT_EQ(1, order.header.FieldCount);
    // Here the length is 01 0E, 256 + 14 = 270 bytes.
    EXPECT_EQ((Bytes{0x30, 0x07, 0x01, 0x0E}),
              Bytes(order.content.begin(), order.content.begin() + 4));
    // LimitPrice 71230.0 at wire offset 144, Volume 3 at 152.
    EXPECT_EQ((Bytes{0x40, 0xF1, 0x63, 0xE0, 0, 0, 0, 0}),
              Bytes(order.content.begin() + 4 + 144, order.content.begin() + 4 + 152));
    // The price is an eight-byte double, so the volume starts at 144 + 8 = 152, also highest byte
    // first.
    EXPECT_EQ((Bytes{0, 0, 0, 3}),
              Bytes(order.content.begin() + 4 + 152, order.content.begin() + 4 + 156));

    const std::vector<std::string> events = m_spi.Events();
    const auto start = std::find(events.begin(), events.end(), "start 2 1");
    ASSERT_NE(events.end(), start);
    // Stepping past start stays in range, because "end 2 2" has already been recorded behind these
    // events.
    EXPECT_EQ("rtn order 1", *(start + 1));
    EXPECT_EQ("end 2 1", *(start + 2));
    // The login's trading day is the phase (its day number), two packages counted.
    EXPECT_EQ("17158,         2\n", FileText(m_flowPath + "Private.con").substr(0, 17));
    EXPECT_EQ("1,20261222,0\n", FileText(m_flowPath + "TraderApiresume.con"));
    EXPECT_STREQ("20261222", m_pApi->GetTradingDay());
}

TEST_F(TraderApiTest, LostConnectionFailsRequestsUntilTheNextOne) {
    Connect(2);
    Login();
    m_front.CloseConnections();
    // Until the library has noticed the loss, an insertion could still be accepted with 0.
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("lost 4097"); }));
    EXPECT_EQ(-1, InsertOrder(m_pApi, 8));
}
