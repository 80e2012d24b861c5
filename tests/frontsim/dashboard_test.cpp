/*
 * Checks the latency window on hand-given times and the admin HTTP side over real loopback
 * connections. The fixture starts a front server, then the admin server that works on it, then a
 * client aimed at the admin server's port. One test reads the token out of the served page and
 * posts commands with and without it; the other holds the event stream open and halts an
 * instrument from inside its callback, so the change has to arrive on the stream already being
 * read.
 */
#include "admin/dashboard.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "admin/latencywindow.h"
#include "frontserver.h"
#include "frontsim/simtestconfig.h"
#include "simadmin.h"

namespace {

TEST(LatencyWindow, PercentilesCoverTheLastMinuteOnly) {
    CLatencyWindow window;
    const long long nStart = 1800000000;
    // An old second of slow answers that has left the window by nStart + 60.
    for (int i = 0; i < 100; i++) {
        window.Record(1000000, nStart);
    }
    for (int i = 1; i <= 100; i++) {
        window.Record(static_cast<unsigned int>(i * 10), nStart + 30);
    }
    // The window at nStart + 60 reaches back to nStart + 1, so the slow second at nStart is just
    // outside it and 100 of the 200 records count.
    const TLatencySecond minute = window.Summary(nStart + 60);
    EXPECT_EQ(100u, minute.nCount);
    // Buckets are a quarter of a power of two wide: the value's bucket top.
    EXPECT_GE(minute.nP50, 500u);
    // A bucket's top is at most 5/4 of a value in it. For example, 500 lies in the bucket from 448
    // to 512, so the median may read above 500 but not above 625.
    EXPECT_LE(minute.nP50, 500u * 5 / 4);
    EXPECT_GE(minute.nP99, 990u);
    EXPECT_LE(minute.nP99, 990u * 5 / 4);
    // Seconds without records are left out, hence one entry for a window of sixty.
    const std::vector<TLatencySecond> seconds = window.Seconds(nStart + 60);
    ASSERT_EQ(1u, seconds.size());
    EXPECT_EQ(nStart + 30, seconds[0].nSecond);
    // Half a minute earlier, the slow second is still inside the minute.
    const TLatencySecond both = window.Summary(nStart + 30);
    EXPECT_EQ(200u, both.nCount);
    // With 100 fast and 100 slow records, the 99th percentile falls among the slow ones.
    EXPECT_GE(both.nP99, 1000000u);
}

class DashboardTest : public testing::Test {
protected:
    DashboardTest()
        : m_server(SimTestConfig(), nullptr, nullptr),
          m_admin(&m_server),
          m_client("127.0.0.1", StartAll()) {}

    int StartAll() {
        std::string sError;
        EXPECT_TRUE(m_server.Start("127.0.0.1", 0, "20270104", &sError)) << sError;
        EXPECT_TRUE(m_admin.Start("127.0.0.1", 0, &sError)) << sError;
        // Started on port 0, the server has its real port only after Start.
        return m_admin.GetPort();
    }

    // The token as the page carries it.
    std::string PageToken() {
        const httplib::Result page = m_client.Get("/");
        EXPECT_TRUE(page);
        const std::string sMark = "name=\"ovix-token\" content=\"";
        const size_t nAt = page->body.find(sMark);
        EXPECT_NE(std::string::npos, nAt);
        return page->body.substr(nAt + sMark.size(), 32);
    }

    // The declaration order matters: m_client's initializer calls StartAll, which needs the server
    // and the admin side already constructed.
    CFrontServer m_server;
    CAdminHttp m_admin;
    httplib::Client m_client;
};

TEST_F(DashboardTest, CommandsNeedThePagesTokenAndTheOwnSite) {
    const std::string sToken = PageToken();
    ASSERT_EQ(std::string::npos, sToken.find_first_not_of("0123456789abcdef")) << sToken;
    const std::string sHalt = R"({"command": "halt", "args": ["ab2701"]})";
    // The foreign Host and the numeric argument both come with the right token, so their refusals
    // are due to the host and the body.
    const struct {
        const char *pszName;
        const char *pszPath;
        httplib::Headers headers;
        std::string sBody;
        int nStatus;
    } cases[] = {
        {"no token", "/dashboard/command", {}, sHalt, 403},
        {"a wrong token",
         "/dashboard/command",
         {{"X-Ovix-Token", std::string(32, '0')}},
         sHalt,
         403},
        {"another site's host",
         "/dashboard/command",
         {{"X-Ovix-Token", sToken}, {"Host", "elsewhere.example"}},
         sHalt,
         403},
        {"another site's page",
         "/command",
         {{"Origin", "http://elsewhere.example"}},
         R"({"line": "halt ab2701"})",
         403},
        {"a number among the words",
         "/dashboard/command",
         {{"X-Ovix-Token", sToken}},
         R"({"command": "delay", "args": [5]})",
         400},
        {"the token", "/dashboard/command", {{"X-Ovix-Token", sToken}}, sHalt, 200},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pszName);
        const httplib::Result result =
            m_client.Post(c.pszPath, c.headers, c.sBody, "application/json");
        // A 403 or 400 is still a result; this fails only when no answer came, and guards the
        // dereference below.
        ASSERT_TRUE(result);
        EXPECT_EQ(c.nStatus, result->status) << result->body;
    }
    const httplib::Result views = m_client.Get("/dashboard/views");
    ASSERT_TRUE(views);
    EXPECT_NE(std::string::npos, views->body.find(R"("status":"halted")")) << views->body;
}

TEST_F(DashboardTest, TheEventStreamCarriesEveryViewThenWhatChanges) {
    const std::string sToken = PageToken();
    std::string sReceived;
    bool bHalted = false;
    const httplib::Result stream =
        m_client.Get("/dashboard/events?user=0001/u1", [&](const char *pData, size_t nLength) {
            // A chunk may end in the middle of an event, so the searches run over everything
            // received so far.
            sReceived.append(pData, nLength);
            if (!bHalted && sReceived.find("event: user\n") != std::string::npos &&
                sReceived.find("event: instruments\n") != std::string::npos) {
                // Every view has come: a change must follow on its own.
                bHalted = true;
                // m_client is still busy with the stream, so the command needs a connection of its
                // own.
                httplib::Client commands("127.0.0.1", m_admin.GetPort());
                const httplib::Result halt =
                    commands.Post("/dashboard/command", {{"X-Ovix-Token", sToken}},
                                  R"({"command": "halt", "args": ["ab2701"]})", "application/json");
                EXPECT_TRUE(halt && halt->status == 200);
            }
            // Returning false cancels the request, which ends the otherwise open stream; the
            // result then reports an error, so it is not checked.
            return sReceived.find(R"("status":"halted")") == std::string::npos;
        });
    EXPECT_TRUE(bHalted) << sReceived;
    EXPECT_NE(std::string::npos, sReceived.find(R"("status":"halted")")) << sReceived;
    EXPECT_NE(std::string::npos, sReceived.find(R"("user":"0001/u1")")) << sReceived;
    for (const char *pszView : {"books", "tape", "sessions", "topics", "figures", "users"}) {
        EXPECT_NE(std::string::npos, sReceived.find(std::string("event: ") + pszView + "\n"))
            << pszView;
    }
}

}  // namespace
