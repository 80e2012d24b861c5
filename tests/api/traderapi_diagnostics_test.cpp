// The diagnostic log, through the exported class: each connection attempt
// with its outcome in words, and each connection lost with its reason, one
// line per event with the front's address as registered.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "channeltestkit.h"
#include "platform/ossocket.h"
#include "traderapi_fixture.h"

namespace {

class TraderApiDiagnosticsTest : public TraderApiFixture {
protected:
    // A started object on the one front, with the diagnostic log open.
    COvixFtdcTraderApi *Start(const std::string &front) {
        COvixFtdcTraderApi *pApi = COvixFtdcTraderApi::CreateFtdcTraderApi(m_flowDir.Path());
        m_apis.push_back(pApi);
        pApi->SetCallback(&m_spi);
        EXPECT_EQ(-1,
                  pApi->OpenDiagnosticLog(m_flowDir.File("no/such/dir/diagnostic.log").c_str()));
        EXPECT_EQ(0, pApi->OpenDiagnosticLog(LogFile().c_str()));
        std::string address = front;
        pApi->AddFront(&address[0]);
        pApi->Init();
        return pApi;
    }
    std::string LogFile() const { return m_flowDir.File("diagnostic.log"); }
    // Whether a line of the log is the time text, a comma and then the text.
    bool HasLine(const std::string &text) const {
        const std::string log = m_flowDir.Read("diagnostic.log");
        size_t nStart = 0;
        while (nStart < log.size()) {
            size_t nEnd = log.find('\n', nStart);
            nEnd = nEnd == std::string::npos ? log.size() : nEnd;
            // "YYYYMMDD HH:MM:SS," is 18 characters.
            if (nEnd - nStart > 18 && log[nStart + 8] == ' ' && log[nStart + 17] == ',' &&
                log.compare(nStart + 18, nEnd - nStart - 18, text) == 0) {
                return true;
            }
            nStart = nEnd + 1;
        }
        return false;
    }
};

TEST_F(TraderApiDiagnosticsTest, ARefusedAttemptIsLoggedWithTheSystemsText) {
    const CRefusedPort refused;
    ASSERT_GT(refused.Port(), 0);
    const std::string front = "tcp://127.0.0.1:" + std::to_string(refused.Port());
    Start(front);
    EXPECT_TRUE(WaitFor([&] {
        return HasLine(
            front + ",not connected: connecting to 127.0.0.1: " + OsSocketErrorText(ECONNREFUSED));
    }));
    EXPECT_FALSE(m_spi.Has("up"));
}

TEST_F(TraderApiDiagnosticsTest, AFrontNamedByHostNameIsReachedAndItsLossLogged) {
    const std::string front = "tcp://localhost:" + std::to_string(m_front.GetPort());
    Start(front);
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("up"); }));
    EXPECT_TRUE(HasLine(front + ",connected"));
    m_front.CloseConnections();
    ASSERT_TRUE(WaitFor([&] { return m_spi.Has("lost 4097"); }));
    EXPECT_TRUE(WaitFor([&] {
        return HasLine(front +
                       ",connection lost: 0x1001, the front closed the connection, or reading "
                       "from it failed");
    }));
}

}  // namespace
