#include "simadmin.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <string>
#include <vector>

#include "frontserver.h"
#include "frontsim/rawpeer.h"
#include "frontsim/simtestconfig.h"

namespace {

class SimAdminTest : public testing::Test {
protected:
    SimAdminTest() : m_server(SimTestConfig(), nullptr, nullptr), m_admin(&m_server) {
        std::string sError;
        EXPECT_TRUE(m_server.Start("127.0.0.1", 0, "20270104", &sError)) << sError;
        EXPECT_TRUE(m_admin.Start("127.0.0.1", 0, &sError)) << sError;
    }

    CFrontServer m_server;
    CAdminHttp m_admin;
};

}  // namespace

TEST_F(SimAdminTest, CommandsTravelAsJsonOverHttp) {
    httplib::Client client("127.0.0.1", m_admin.GetPort());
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

TEST_F(SimAdminTest, ArgumentsAreStringsAndAnErrorIsShort) {
    httplib::Client client("127.0.0.1", m_admin.GetPort());
    // Nested as deep as the body's bound allows, and past it.
    const std::string sDeep = std::string(30000, '[') + std::string(30000, ']');
    const std::string sDeeper = std::string(100000, '[') + std::string(100000, ']');
    const struct {
        std::string sBody;
        int nStatus;
        const char *pszAnswerPart;
    } cases[] = {
        {R"({"command": "close", "args": [3]})", 400, "every argument is a string"},
        {R"({"command": "close", "args": "3"})", 400, "is not an array of strings"},
        {R"({"command": "close", "args": [)" + sDeep + "]}", 400, "nests deeper than"},
        {R"({"command": "close", "args": [)" + sDeeper + "]}", 413, "longer than"},
        {R"({"command": ")" + std::string(60000, 'x') + "\"}", 400, "unknown command"},
        {R"({"command": "close", "args": [")" + std::string(60000, '7') + "\"]}", 400,
         "is not a session id"},
        {std::string(70000, ' '), 413, "longer than"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sBody.substr(0, 60));
        const httplib::Result result = client.Post("/command", c.sBody, "application/json");
        ASSERT_TRUE(result);
        EXPECT_EQ(c.nStatus, result->status);
        EXPECT_NE(std::string::npos, result->body.find(c.pszAnswerPart)) << result->body;
        EXPECT_LT(result->body.size(), 200u) << result->body;
    }
}

TEST_F(SimAdminTest, ABadContentLengthIsAnsweredAtOnce) {
    const struct {
        const char *pszLength;
        const char *pszStatus;
    } cases[] = {
        {"99999999999999999", "HTTP/1.1 413"},
        {"-1", "HTTP/1.1 400"},
        {"12abc", "HTTP/1.1 400"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pszLength);
        CRawPeer peer(m_admin.GetPort());
        ASSERT_TRUE(peer.IsConnected());
        ASSERT_TRUE(peer.Send(std::string("POST /command HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                          "Content-Length: ") +
                              c.pszLength + "\r\n\r\n{"));
        // Answered and closed well before the read time-out would end it.
        std::string sAnswer;
        EXPECT_TRUE(peer.ReadUntilClosed(std::chrono::milliseconds(1500), &sAnswer));
        EXPECT_EQ(0u, sAnswer.find(c.pszStatus)) << sAnswer;
    }
}

TEST_F(SimAdminTest, AThousandIdleConnectionsDoNotStallARequest) {
    unsigned int nLoopback = 0;
    OsParseIpv4("127.0.0.1", &nLoopback);
    std::vector<OsSocket> idle;
    for (int i = 0; i < 1000; i++) {
        const OsSocket socket = OsCreateTcpSocket();
        ASSERT_NE(OS_INVALID_SOCKET, socket);
        OsSetNonBlocking(socket);
        OsConnect(socket, nLoopback, static_cast<unsigned short>(m_admin.GetPort()));
        idle.push_back(socket);
    }
    httplib::Client client("127.0.0.1", m_admin.GetPort());
    client.set_connection_timeout(5);
    client.set_read_timeout(5);
    const httplib::Result result = client.Get("/sessions");
    ASSERT_TRUE(result);
    EXPECT_EQ(200, result->status);
    for (OsSocket socket : idle) {
        OsCloseSocket(socket);
    }
}
