#include "event/pipeeventhandler.h"

#include <gtest/gtest.h>

#include <functional>

#include "event/selectreactor.h"
#include "event/semaphore.h"
#include "platform/osprocess.h"
#include "platform/ossocket.h"
#include "waitfor.h"

namespace {

// Holds the reactor thread inside an event until released.
class CBlocker : public CEventHandler {
public:
    using CEventHandler::CEventHandler;
    int HandleEvent(int, int, void *) override {
        m_entered.Post();
        m_release.Wait();
        return 0;
    }
    CSemaphore m_entered{0};
    CSemaphore m_release{0};
};

const int BASE_PORT = 39900;

}  // namespace

TEST(PipeEventHandler, PortIsTheBasePlusTheProcessIdModuloFifty) {
    CSelectReactor reactor;
    testing::internal::CaptureStdout();
    CPipeEventHandler pipe(&reactor, BASE_PORT + 1);
    const std::string output = testing::internal::GetCapturedStdout();
    const int nComputed = BASE_PORT + 1 + OsProcessId() % 50;
    EXPECT_EQ("pSvc=tcp://127.0.0.1:" + std::to_string(nComputed) +
                  " getpid=" + std::to_string(OsProcessId()) + "\n",
              output);
    // Another process may hold the computed port; then the system picks one.
    EXPECT_GT(pipe.GetPort(), 0);
}

TEST(PipeEventHandler, TakenPortFallsBackToAPortTheSystemAssigns) {
    const int nComputed = BASE_PORT + 2 + OsProcessId() % 50;
    // Another process listening on the computed port.
    const OsSocket holder = OsCreateTcpSocket();
    unsigned int nLoopback = 0;
    const bool bHeld = OsParseIpv4("127.0.0.1", &nLoopback) &&
                       OsBind(holder, nLoopback, static_cast<unsigned short>(nComputed)) &&
                       OsListen(holder, 1);
    CSelectReactor reactor;
    testing::internal::CaptureStdout();
    CPipeEventHandler pipe(&reactor, BASE_PORT + 2);
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStdout().find(":" + std::to_string(nComputed) + " "));
    if (bHeld) {
        EXPECT_NE(nComputed, pipe.GetPort());
    }
    EXPECT_GT(pipe.GetPort(), 0);
    OsCloseSocket(holder);
}

TEST(PipeEventHandler, NotifyWakesTheReactorWithAtMostOneByteInFlight) {
    CSelectReactor reactor;
    testing::internal::CaptureStdout();
    CPipeEventHandler pipe(&reactor, BASE_PORT + 3);
    testing::internal::GetCapturedStdout();
    CBlocker blocker(&reactor);
    ASSERT_TRUE(reactor.Create());

    // Writing is off until the first counting window of 15 ms has passed.
    pipe.Notify();
    EXPECT_EQ(0u, pipe.GetBytesWritten());
    const unsigned int nStart = reactor.GetClock();
    ASSERT_TRUE(WaitFor([&] { return reactor.GetClock() - nStart > 20; }));

    blocker.PostEvent(2, 0, nullptr);
    blocker.m_entered.Wait();
    pipe.Notify();
    pipe.Notify();  // the first byte is still unread: nothing more is sent
    EXPECT_EQ(1u, pipe.GetBytesWritten());
    EXPECT_EQ(0u, pipe.GetBytesRead());
    blocker.m_release.Post();
    ASSERT_TRUE(WaitFor([&] { return pipe.GetBytesRead() == 1; }));

    pipe.Notify();
    EXPECT_TRUE(WaitFor([&] { return pipe.GetBytesRead() == 2; }));
    EXPECT_EQ(2u, pipe.GetBytesWritten());
    reactor.Stop();
    reactor.Join();
}
