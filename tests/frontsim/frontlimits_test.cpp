// What the front server bears of clients that behave as no library does: a
// connection that never logs in, a logged-in one that falls silent, one that
// sends without reading its answers, and a burst of connections while the
// server is busy.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frontserver.h"
#include "frontsim/rawpeer.h"
#include "frontsim/simtestconfig.h"
#include "ovixuserapi/flowdir.h"
#include "statestore.h"
#include "waitfor.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const size_t QUEUED_BYTES = 256 * 1024;

class FrontLimitsTest : public testing::Test {
protected:
    FrontLimitsTest() {
        std::string sError;
        EXPECT_TRUE(m_store.Open(m_dir.File("state.db"), &sError)) << sError;
        m_pLog = std::fopen(m_dir.File("sim.log").c_str(), "a");
        m_pServer.reset(new CFrontServer(SimTestConfig(), &m_store, m_pLog));
        m_pServer->SetLimits(1, QUEUED_BYTES);
        EXPECT_TRUE(m_pServer->Start("127.0.0.1", 0, "20270104", &sError)) << sError;
    }
    ~FrontLimitsTest() override {
        m_pServer.reset();
        std::fclose(m_pLog);
    }
    std::string Log() {
        m_pServer->Execute([this] { std::fflush(m_pLog); });
        return m_dir.Read("sim.log");
    }
    int Port() const { return m_pServer->GetPort(); }

    CFlowDirectory m_dir;
    CStateStore m_store;
    FILE *m_pLog = nullptr;
    std::unique_ptr<CFrontServer> m_pServer;
};

}  // namespace

TEST_F(FrontLimitsTest, AConnectionThatDoesNotLogInIsClosedAfterTheLoginTimeOut) {
    CRawPeer silent(Port());
    CRawPeer trickling(Port());
    CRawPeer loggedIn(Port());
    ASSERT_TRUE(silent.IsConnected() && trickling.IsConnected() && loggedIn.IsConnected());
    ASSERT_TRUE(loggedIn.Send(LoginWire("u1", "sample-u1")));
    // A heartbeat a byte at a time keeps the trickling one from being silent.
    std::thread trickle([&trickling] {
        for (int i = 0; i < 30; i++) {
            if (!trickling.Send(std::string(1, "\x00\x02\x00\x00\x05\x00"[i % 6]))) {
                return;
            }
            std::this_thread::sleep_for(milliseconds(100));
        }
    });
    EXPECT_TRUE(silent.ReadUntilClosed(seconds(5)));
    EXPECT_TRUE(trickling.ReadUntilClosed(seconds(5)));
    trickle.join();
    std::string sAnswers;
    EXPECT_FALSE(loggedIn.ReadUntilClosed(milliseconds(500), &sAnswers));
    EXPECT_FALSE(sAnswers.empty());
    EXPECT_NE(std::string::npos, Log().find("closed: not logged in within 1 s"));
}

TEST_F(FrontLimitsTest, ALoggedInClientSilentForItsHeartbeatTimeOutIsClosed) {
    CRawPeer peer(Port());
    ASSERT_TRUE(peer.IsConnected());
    // Asks for a package at least every 0 s: borne silence 3 x 0 + 4 s.
    ASSERT_TRUE(peer.Send(LoginWire("u1", "sample-u1") + HeartbeatIntervalWire(0)));
    EXPECT_TRUE(peer.ReadUntilClosed(seconds(10)));
    EXPECT_NE(std::string::npos, Log().find("disconnected, reason 0x2001"));
}

TEST_F(FrontLimitsTest, AClientThatDoesNotReadIsReadNoFurtherAndThenClosed) {
    CRawPeer peer(Port());
    ASSERT_TRUE(peer.IsConnected());
    ASSERT_TRUE(peer.Send(LoginWire("u1", "sample-u1") + HeartbeatIntervalWire(0)));
    ASSERT_TRUE(OsSetNonBlocking(peer.GetSocket()));
    // Orders until the server has stopped taking them for half a second.
    unsigned int nSent = 0;
    std::string sPending;
    auto lastProgress = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - lastProgress < milliseconds(500) && nSent < 200000) {
        if (sPending.empty()) {
            sPending = OrderWire(++nSent);
        }
        const int nWritten =
            OsSend(peer.GetSocket(), sPending.data(), static_cast<int>(sPending.size()));
        if (nWritten > 0) {
            sPending.erase(0, static_cast<size_t>(nWritten));
            lastProgress = std::chrono::steady_clock::now();
        } else {
            std::this_thread::sleep_for(milliseconds(1));
        }
    }
    // Meanwhile another client is served.
    CRawPeer other(Port());
    ASSERT_TRUE(other.Send(LoginWire("u2", "sample-u2")));
    std::string sLogin;
    EXPECT_FALSE(other.ReadUntilClosed(milliseconds(500), &sLogin));
    EXPECT_FALSE(sLogin.empty());

    EXPECT_TRUE(
        WaitFor([&] { return Log().find("closed: its output not taken") != std::string::npos; },
                seconds(10)));
    const std::string sLog = Log();
    EXPECT_NE(std::string::npos, sLog.find("bytes wait to leave, its requests wait"));
    // Far fewer orders were taken than sent: the rest was never read.
    int nTaken = 0;
    m_pServer->Execute([&] {
        CFTDOvixQryOrderField query;
        std::memset(&query, 0, sizeof(query));
        TSimAnswer answer;
        m_pServer->GetExchange().Query({"0001", "u1"}, TID_ReqQryOrder, &query, &answer);
        nTaken = answer.GetCount();
    });
    EXPECT_LT(nTaken, static_cast<int>(nSent) / 2) << nSent << " sent";
}

TEST_F(FrontLimitsTest, ABurstOfConnectionsWaitsInTheSystemsQueueWhileTheServerIsBusy) {
    // The server's thread is held while the connections are made.
    std::mutex lock;
    std::condition_variable released;
    bool bRelease = false;
    std::thread busy([&] {
        m_pServer->Execute([&] {
            std::unique_lock<std::mutex> guard(lock);
            released.wait(guard, [&] { return bRelease; });
        });
    });
    const int CONNECTIONS = 200;
    unsigned int nLoopback = 0;
    OsParseIpv4("127.0.0.1", &nLoopback);
    std::vector<OsPollEntry> sockets;
    for (int i = 0; i < CONNECTIONS; i++) {
        const OsSocket socket = OsCreateTcpSocket();
        ASSERT_TRUE(OsSetNonBlocking(socket));
        OsConnect(socket, nLoopback, static_cast<unsigned short>(Port()));
        sockets.push_back({socket, OS_POLL_WRITE, 0});
    }
    // Each is connected by the system, not one of them waiting for a retry.
    const bool bAllConnected = WaitFor(
        [&] {
            for (OsPollEntry &entry : sockets) {
                if (entry.nReady == 0 && OsPoll(&entry, 1, 0) == 0) {
                    return false;
                }
            }
            return true;
        },
        seconds(3));
    EXPECT_TRUE(bAllConnected);
    {
        std::lock_guard<std::mutex> guard(lock);
        bRelease = true;
    }
    released.notify_all();
    busy.join();
    for (const OsPollEntry &entry : sockets) {
        EXPECT_EQ(0, OsConnectError(entry.socket));
        OsCloseSocket(entry.socket);
    }
}
