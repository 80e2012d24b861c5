/*
 * Drives the admin HTTP interface with a real client against a running front server, and checks
 * that it refuses to listen beyond loopback.
 */
#include "simadmin.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "frontserver.h"
#include "frontsim/simtestconfig.h"

namespace {

class SimAdminTest : public testing::Test {
protected:
    // Port 0 lets the system pick free ports, so runs side by side do not collide; a test asks
    // GetPort for the one chosen. The checks are EXPECT because a fatal ASSERT returns from its
    // function, which a constructor does not allow.
    SimAdminTest() : m_server(SimTestConfig(), nullptr, nullptr), m_admin(&m_server) {
        std::string sError;
        EXPECT_TRUE(m_server.Start("127.0.0.1", 0, "20270104", &sError)) << sError;
        EXPECT_TRUE(m_admin.Start("127.0.0.1", 0, &sError)) << sError;
    }

    // Declared before m_admin, which is given its address: members are destroyed in reverse order,
    // so the server outlives the admin.
    CFrontServer m_server;
    CAdminHttp m_admin;
};

}  // namespace

TEST_F(SimAdminTest, CommandsTravelAsJsonOverHttp) {
    httplib::Client client("127.0.0.1", m_admin.GetPort());
    // The cases share one server and run in order. The accepted trading-day comes last: once the
    // day is 20270105, the refusals that name 20270104 would no longer match.
    const struct {
        const char *pszBody;
        int nStatus;
        const char *pszAnswerPart;
    } cases[] = {
        {R"({"command": "sessions"})", 200, R"("sessions":[])"},
        {R"({"command": "halt", "args": ["ab2701"]})", 200, R"("ok":true)"},
        {R"({"line": "resume ab2701"})", 200, R"("ok":true)"},
        {R"({"line": "halt zz9999"})", 400, "unknown instrument"},
        {R"({"command": "delay", "args": ["soon"]})", 400, "unknown command or wrong arguments"},
        {R"(not json)", 400, "expected"},
        // A trading day only goes forward.
        {R"({"line": "trading-day 20270104"})", 400, "not after the current day 20270104"},
        {R"({"line": "trading-day 20270103"})", 400, "not after the current day 20270104"},
        {R"({"line": "trading-day 20270105"})", 200, R"("trading_day":"20270105")"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pszBody);
        const httplib::Result result = client.Post("/command", c.pszBody, "application/json");
        // Without an answer the result is empty and must not be dereferenced, hence ASSERT.
        ASSERT_TRUE(result);
        EXPECT_EQ(c.nStatus, result->status);
        EXPECT_NE(std::string::npos, result->body.find(c.pszAnswerPart)) << result->body;
    }
    const httplib::Result sessions = client.Get("/sessions");
    ASSERT_TRUE(sessions);
    EXPECT_EQ(200, sessions->status);
}

TEST_F(SimAdminTest, OnlyLoopbackAddressesAreServed) {
    CAdminHttp other(&m_server);
    std::string sError;
    EXPECT_FALSE(other.Start("0.0.0.0", 0, &sError));
    EXPECT_NE(std::string::npos, sError.find("loopback only"));
}
