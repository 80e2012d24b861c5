#include "event/pipeeventhandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "channeltestkit.h"
#include "datastruct/flowreader.h"
#include "datastruct/lockedcachedflow.h"
#include "event/selectreactor.h"
#include "event/semaphore.h"
#include "platform/osprocess.h"
#include "platform/ossocket.h"
#include "steppedclock.h"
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

// Follows a flow on the reactor thread, as the FTDC publisher does: every
// message is read when the reactor asks for its ids. Notes how many wake-up
// bytes the pair had read when it last read messages.
class CFlowFollower : public CEventHandler {
public:
    CFlowFollower(CReactor *pReactor, CFlow *pFlow, const CPipeEventHandler *pPipe)
        : CEventHandler(pReactor), m_pPipe(pPipe) {
        m_reader.AttachFlow(pFlow, 0);
        pReactor->RegisterIO(this);
    }
    void GetIds(int *, int *) override {
        const unsigned int nBytesRead = m_pPipe->GetBytesRead();
        int message[2];
        int nRead = 0;
        while (m_reader.GetNext(message, sizeof(message)) == sizeof(message)) {
            m_messages.push_back({message[0], message[1]});
            nRead++;
        }
        if (nRead > 0) {
            m_nBytesReadAtLastRead = nBytesRead;
            m_nRead += nRead;  // after the flag, which a reader of the count may look at
        }
    }
    std::vector<std::pair<int, int>> m_messages;  // reactor thread until it stops
    std::atomic<int> m_nRead{0};
    std::atomic<unsigned int> m_nBytesReadAtLastRead{0};

private:
    const CPipeEventHandler *m_pPipe;
    CFlowReader m_reader;
};

// A reactor with a wake-up pair and a flow whose appends wake it and which a
// follower reads on the reactor thread.
struct TPipeRig {
    explicit TPipeRig(int nBasePort, unsigned int nBusyPollMicroseconds = 0,
                      const CClockSource *pClock = CClockSource::System())
        : reactor(pClock), flow(false, 10000, 10000) {
        reactor.SetBusyPoll(nBusyPollMicroseconds);
        testing::internal::CaptureStdout();
        pipe.reset(new CPipeEventHandler(&reactor, nBasePort));
        testing::internal::GetCapturedStdout();
        flow.SetAppendListener(pipe.get());
        follower.reset(new CFlowFollower(&reactor, &flow, pipe.get()));
    }
    ~TPipeRig() {
        Stop();
        flow.ClearAppendListener();
    }
    bool Start() { return reactor.Create(); }
    // Notifies until a byte has gone: the reactor's wait may end by itself
    // between Notify's look and its write. False when no byte went.
    bool WakeWithAByte() {
        const unsigned int nWritten = pipe->GetBytesWritten();
        return WaitFor([&] {
            if (reactor.IsWaiting()) {
                pipe->Notify();
            }
            return pipe->GetBytesWritten() > nWritten;
        });
    }
    bool AllBytesRead() {
        return WaitFor([&] { return pipe->GetBytesRead() == pipe->GetBytesWritten(); });
    }
    void Stop() {
        reactor.Stop();
        reactor.Join();
    }

    CSelectReactor reactor;
    std::unique_ptr<CPipeEventHandler> pipe;
    CLockedCachedFlow flow;
    std::unique_ptr<CFlowFollower> follower;
};

// Notify writes a byte only while the reactor waits: held inside an event,
// the reactor is awake and looks for work before it waits again. Nothing
// else holds the byte back: on a clock that has not moved since the pair
// was built (a login sent right after the connection came up), and after a
// burst of notifications, the next Notify that finds the reactor waiting
// wakes it.
TEST(PipeEventHandler, NotifyWritesWhenTheReactorWaitsAndOnlyThen) {
    CSteppedClock clock;
    TPipeRig rig(BASE_PORT + 3, 0, &clock);
    CBlocker blocker(&rig.reactor);
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.WakeWithAByte());
    ASSERT_TRUE(rig.AllBytesRead());

    blocker.PostEvent(2, 0, nullptr);
    blocker.m_entered.Wait();
    EXPECT_FALSE(rig.reactor.IsWaiting());
    const unsigned int nWritten = rig.pipe->GetBytesWritten();
    for (int i = 0; i < 5000; i++) {
        rig.pipe->Notify();
    }
    EXPECT_EQ(nWritten, rig.pipe->GetBytesWritten());
    blocker.m_release.Post();

    clock.Advance(16);
    for (int i = 0; i < 5000; i++) {
        rig.pipe->Notify();
    }
    ASSERT_TRUE(rig.AllBytesRead());
    EXPECT_TRUE(rig.WakeWithAByte());
    EXPECT_TRUE(rig.AllBytesRead());
    rig.Stop();  // before the blocker goes
}

// An event queued from another thread (the connect thread's result, a login
// handed to the worker) wakes a waiting reactor with a byte, posted or sent,
// and is handled at once instead of after the idle wait.
TEST(PipeEventHandler, AnEventFromAnotherThreadWakesTheWaitingReactor) {
    CSteppedClock clock;
    TPipeRig rig(BASE_PORT + 7, 0, &clock);
    ASSERT_TRUE(rig.Start());
    const std::function<void()> queues[] = {
        [&] { rig.reactor.PostEvent(nullptr, 2, 0, nullptr); },
        [&] { rig.reactor.SendEvent(nullptr, 2, 0, nullptr); },
    };
    for (const std::function<void()> &queue : queues) {
        const unsigned int nWritten = rig.pipe->GetBytesWritten();
        // The wait may end by itself between the look and the event.
        EXPECT_TRUE(WaitFor([&] {
            if (rig.reactor.IsWaiting()) {
                queue();
            }
            return rig.pipe->GetBytesWritten() > nWritten;
        }));
        EXPECT_TRUE(rig.AllBytesRead());
    }
}

// Threads append with pauses that let the reactor fall asleep between their
// messages, so that appends race with the reactor setting out to wait: every
// message is read, each thread's in its order, and the wake-ups went through
// the pair.
TEST(PipeEventHandler, AppendsFromManyThreadsAllReachTheSleepingReactorInOrder) {
    const int THREADS = 8;
    const int PER_THREAD = 300;
    TPipeRig rig(BASE_PORT + 4);
    CLockedCachedFlow &flow = rig.flow;
    CPipeEventHandler &pipe = *rig.pipe;
    CFlowFollower &follower = *rig.follower;
    ASSERT_TRUE(rig.Start());

    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++) {
        threads.emplace_back([&flow, t] {
            std::minstd_rand random(static_cast<unsigned int>(t));
            for (int i = 0; i < PER_THREAD; i++) {
                const int message[2] = {t, i};
                ASSERT_GE(flow.Append(message, sizeof(message)), 0);
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 400));
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_TRUE(WaitFor([&] { return follower.m_nRead.load() == THREADS * PER_THREAD; }));
    EXPECT_TRUE(WaitFor([&] { return pipe.GetBytesRead() == pipe.GetBytesWritten(); }));
    rig.Stop();

    ASSERT_EQ(static_cast<size_t>(THREADS * PER_THREAD), follower.m_messages.size());
    std::vector<int> next(THREADS, 0);
    for (const std::pair<int, int> &message : follower.m_messages) {
        ASSERT_GE(message.first, 0);
        ASSERT_LT(message.first, THREADS);
        EXPECT_EQ(next[static_cast<size_t>(message.first)]++, message.second);
    }
    EXPECT_GT(pipe.GetBytesWritten(), 0u);
}

// Woken by a byte, the reactor takes up the appended message before it reads
// the byte, so the message does not wait for the byte's read.
TEST(PipeEventHandler, WokenReactorTakesTheWorkBeforeItReadsTheByte) {
    TPipeRig rig(BASE_PORT + 5);
    ASSERT_TRUE(rig.Start());
    // The reactor's wait may end by itself between the look and the append;
    // such an append is taken up without a byte, and the next one is tried.
    bool bWoken = false;
    for (int i = 0; i < 100 && !bWoken; i++) {
        ASSERT_TRUE(WaitFor([&] { return rig.reactor.IsWaiting(); }));
        const unsigned int nWritten = rig.pipe->GetBytesWritten();
        const unsigned int nRead = rig.pipe->GetBytesRead();
        const int message[2] = {0, i};
        ASSERT_GE(rig.flow.Append(message, sizeof(message)), 0);
        ASSERT_TRUE(WaitFor([&] { return rig.follower->m_nRead.load() == i + 1; }));
        bWoken = rig.pipe->GetBytesWritten() > nWritten;
        if (bWoken) {
            EXPECT_EQ(nRead, rig.follower->m_nBytesReadAtLastRead.load());
        }
    }
    EXPECT_TRUE(bWoken);
    EXPECT_TRUE(WaitFor([&] { return rig.pipe->GetBytesRead() == rig.pipe->GetBytesWritten(); }));
}

// A front's end of a connection that the reactor watches: each byte the test
// sends is an answer, read in a ready step that no hand-over caused.
class CAnswerSocket : public CEventHandler {
public:
    explicit CAnswerSocket(CReactor *pReactor) : CEventHandler(pReactor) {
        m_bConnected = MakeSocketPair(m_sockets);
        pReactor->RegisterIO(this);
    }
    ~CAnswerSocket() override {
        OsCloseSocket(m_sockets[0]);
        OsCloseSocket(m_sockets[1]);
    }
    void GetIds(int *pReadId, int *) override { *pReadId = m_sockets[0]; }
    int HandleInput() override {
        char chByte;
        if (OsRecv(m_sockets[0], &chByte, 1) == 1) {
            m_nRead++;
        }
        return 0;
    }
    // Sends an answer and returns once the reactor has read it.
    bool Answer() {
        const int nRead = m_nRead;
        const char chByte = 0;
        return OsSend(m_sockets[1], &chByte, 1) == 1 &&
               WaitFor([&] { return m_nRead.load() > nRead; });
    }
    bool m_bConnected;

private:
    OsSocket m_sockets[2];
    std::atomic<int> m_nRead{0};
};

// A busy-polling reactor polls after an answer only once a hand-over has
// come that soon after one: before that it waits at once, and the hand-over
// wakes it with a byte; after it, the next hand-over after an answer is taken
// up without a byte. (The busy-poll time is long enough that the test always
// appends within it; the stop event ends it.)
TEST(PipeEventHandler, BusyPollingReactorPollsOnlyForHandOversThatCameSoon) {
    TPipeRig rig(BASE_PORT + 6, 10 * 1000 * 1000);
    CAnswerSocket answers(&rig.reactor);
    ASSERT_TRUE(answers.m_bConnected);
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(answers.Answer());
    EXPECT_TRUE(WaitFor([&] { return rig.reactor.IsWaiting(); }));

    // A hand-over soon after that answer (taken with a byte, or without one
    // when the wait had just ended by itself) shows that polling pays.
    const int first[2] = {0, 0};
    ASSERT_GE(rig.flow.Append(first, sizeof(first)), 0);
    ASSERT_TRUE(WaitFor([&] { return rig.follower->m_nRead.load() == 1; }));
    ASSERT_TRUE(rig.AllBytesRead());
    ASSERT_TRUE(WaitFor([&] { return rig.reactor.IsWaiting(); }));

    ASSERT_TRUE(answers.Answer());
    const unsigned int nWritten = rig.pipe->GetBytesWritten();
    EXPECT_FALSE(rig.reactor.IsWaiting());
    const int second[2] = {0, 1};
    ASSERT_GE(rig.flow.Append(second, sizeof(second)), 0);
    EXPECT_TRUE(WaitFor([&] { return rig.follower->m_nRead.load() == 2; }));
    EXPECT_EQ(nWritten, rig.pipe->GetBytesWritten());
    rig.Stop();  // before the answer socket goes
}
