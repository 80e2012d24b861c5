#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "channeltestkit.h"
#include "event/eventhandler.h"
#include "event/selectreactor.h"
#include "event/semaphore.h"
#include "steppedclock.h"
#include "waitfor.h"

namespace {

// Runs closures on the reactor's thread through synchronous events.
class CCallHandler : public CEventHandler {
public:
    using CEventHandler::CEventHandler;
    int HandleEvent(int nEventId, int nParam, void *pParam) override {
        if (nEventId == RUN) {
            (*static_cast<std::function<void()> *>(pParam))();
        }
        m_events.push_back(nEventId * 1000 + nParam);
        return nParam * 2;
    }
    static const int RUN = 7;
    std::vector<int> m_events;  // touched on the reactor thread only
};

// A handler on one end of a connected socket pair, recording its calls.
class CSocketHandler : public CEventHandler {
public:
    CSocketHandler(CReactor *pReactor, int nSocket) : CEventHandler(pReactor), m_nSocket(nSocket) {}
    void GetIds(int *pReadId, int *pWriteId) override {
        *pReadId = m_nReadId != 0 ? m_nReadId : m_nSocket;
        *pWriteId = m_bWatchWrite ? m_nSocket : 0;
    }
    int HandleInput() override {
        m_nInputs++;
        char szBuffer[16];
        if (m_nReadId == 0) {
            OsRecv(m_nSocket, szBuffer, sizeof(szBuffer));  // readable: does not block
        }
        if (m_bRemoveInInput) {
            GetReactor()->RemoveIO(this);
        }
        return 0;
    }
    int HandleOutput() override {
        m_nOutputs++;
        return 0;
    }
    int m_nSocket;
    int m_nReadId = 0;  // a negative read id, or 0 for the socket
    bool m_bWatchWrite = false;
    bool m_bRemoveInInput = false;
    std::atomic<int> m_nInputs{0};
    std::atomic<int> m_nOutputs{0};
};

class CTimerHandler : public CEventHandler {
public:
    using CEventHandler::CEventHandler;
    void OnTimer(int nTimerId) override {
        m_fired.push_back(nTimerId);
        m_nFired++;
        if (m_bKillInTimer) {
            KillTimer(nTimerId);
        }
    }
    std::vector<int> m_fired;
    std::atomic<int> m_nFired{0};
    bool m_bKillInTimer = false;
};

class ReactorTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(MakeSocketPair(m_sockets));
        ASSERT_TRUE(m_reactor.Create());
        ASSERT_TRUE(WaitFor([&] { return m_reactor.IsRunning(); }));
    }
    void TearDown() override {
        m_reactor.Stop();
        m_reactor.Join();
        OsCloseSocket(m_sockets[0]);
        OsCloseSocket(m_sockets[1]);
    }
    void RunOnReactor(std::function<void()> call) {
        m_caller.SendEvent(CCallHandler::RUN, 0, &call);
    }
    // Handlers of a test live until the reactor has stopped: a handler is only
    // ever destroyed where its reactor cannot call it.
    template <class THandler, class... TArgs>
    THandler &Make(TArgs... args) {
        m_handlers.emplace_back(new THandler(&m_reactor, args...));
        return static_cast<THandler &>(*m_handlers.back());
    }

    CSelectReactor m_reactor;
    CCallHandler m_caller{&m_reactor};
    std::vector<std::unique_ptr<CEventHandler>> m_handlers;
    OsSocket m_sockets[2];
};

}  // namespace

TEST_F(ReactorTest, EventsRunOnTheReactorThreadAndSendEventReturnsTheResult) {
    std::atomic<bool> bOnReactor{false};
    RunOnReactor([&] { bOnReactor = m_reactor.IsCurrentThread(); });
    EXPECT_TRUE(bOnReactor);
    EXPECT_TRUE(m_caller.PostEvent(3, 1, nullptr));
    EXPECT_TRUE(m_caller.PostEvent(3, 2, nullptr));
    EXPECT_EQ(8, m_caller.SendEvent(4, 4, nullptr));
    // Synchronous events (4004, and the closures reading the list) may run
    // before the posted ones: wait until all have been handled.
    std::vector<int> events;
    ASSERT_TRUE(WaitFor([&] {
        RunOnReactor([&] { events = m_caller.m_events; });
        return std::count(events.begin(), events.end(), 3002) == 1;
    }));
    EXPECT_EQ(1, std::count(events.begin(), events.end(), 4004));
    // The posted events keep their order.
    std::vector<int> posted;
    std::copy_if(events.begin(), events.end(), std::back_inserter(posted),
                 [](int nEvent) { return nEvent / 1000 == 3; });
    EXPECT_EQ((std::vector<int>{3001, 3002}), posted);
}

TEST_F(ReactorTest, HandlerRemovingItselfInHandleInputGetsNoHandleOutput) {
    CSocketHandler &handler = Make<CSocketHandler>(m_sockets[0]);
    handler.m_bWatchWrite = true;
    handler.m_bRemoveInInput = true;
    RunOnReactor([&] { m_reactor.RegisterIO(&handler); });
    ASSERT_EQ(1, OsSend(m_sockets[1], "x", 1));
    ASSERT_TRUE(WaitFor([&] { return handler.m_nInputs == 1; }));
    RunOnReactor([] {});
    EXPECT_EQ(1, handler.m_nInputs);
    // Writable in every iteration before the byte came, never after removal.
    const int nOutputs = handler.m_nOutputs;
    RunOnReactor([] {});
    EXPECT_EQ(nOutputs, handler.m_nOutputs);
}

TEST_F(ReactorTest, NegativeReadIdIsCalledOnlyInIterationsWithAReadySocket) {
    CSocketHandler &reader = Make<CSocketHandler>(m_sockets[0]);
    CSocketHandler &always = Make<CSocketHandler>(m_sockets[0]);
    always.m_nReadId = -1;
    CTimerHandler &ticker = Make<CTimerHandler>();
    RunOnReactor([&] {
        m_reactor.RegisterIO(&reader);
        m_reactor.RegisterIO(&always);
        ticker.SetTimer(1, 5);
    });
    // Idle iterations: no socket ready, so the negative id is never called.
    ASSERT_TRUE(WaitFor([&] { return ticker.m_nFired >= 5; }));
    EXPECT_EQ(0, always.m_nInputs);
    ASSERT_EQ(1, OsSend(m_sockets[1], "x", 1));
    ASSERT_TRUE(WaitFor([&] { return reader.m_nInputs == 1 && always.m_nInputs >= 1; }));
}

TEST_F(ReactorTest, TimersRepeatAndAreReplacedAndKilled) {
    CTimerHandler &handler = Make<CTimerHandler>();
    RunOnReactor([&] {
        handler.SetTimer(1, 5);
        handler.SetTimer(1, 5);  // replaces the first: one timer of id 1
        handler.SetTimer(2, 5);
    });
    ASSERT_TRUE(WaitFor([&] { return handler.m_nFired >= 8; }));
    RunOnReactor([&] {
        int nOnes = 0;
        int nTwos = 0;
        for (int nId : handler.m_fired) {
            (nId == 1 ? nOnes : nTwos)++;
        }
        EXPECT_LE(std::abs(nOnes - nTwos), 1);
        handler.KillTimer(0);
    });
    const int nFired = handler.m_nFired;
    CTimerHandler &witness = Make<CTimerHandler>();
    RunOnReactor([&] { witness.SetTimer(1, 5); });
    ASSERT_TRUE(WaitFor([&] { return witness.m_nFired >= 4; }));
    EXPECT_EQ(nFired, handler.m_nFired);
}

TEST_F(ReactorTest, TimerKilledInItsOwnOnTimerNeverFiresAgain) {
    CTimerHandler &handler = Make<CTimerHandler>();
    handler.m_bKillInTimer = true;
    CTimerHandler &witness = Make<CTimerHandler>();
    RunOnReactor([&] {
        handler.SetTimer(3, 1);
        witness.SetTimer(1, 5);
    });
    ASSERT_TRUE(WaitFor([&] { return witness.m_nFired >= 4; }));
    EXPECT_EQ(1, handler.m_nFired);
}

TEST_F(ReactorTest, StopFromTheReactorThreadEndsTheLoopAfterTheIteration) {
    std::atomic<bool> bAfterStop{false};
    CCallHandler &later = Make<CCallHandler>();
    std::function<void()> after = [&] { bAfterStop = true; };
    std::function<void()> stop = [&] {
        m_reactor.Stop();
        later.PostEvent(CCallHandler::RUN, 0, &after);
    };
    m_caller.PostEvent(CCallHandler::RUN, 0, &stop);
    ASSERT_TRUE(WaitFor([&] { return !m_reactor.IsRunning(); }));
    EXPECT_FALSE(m_reactor.Join());
    EXPECT_TRUE(bAfterStop);
    ASSERT_TRUE(m_reactor.Create());  // for TearDown
    ASSERT_TRUE(WaitFor([&] { return m_reactor.IsRunning(); }));
}

// A reactor with no socket to watch and no wake-up pair (the connect
// thread's) ends its idle wait for an event queued from another thread,
// posted or sent, instead of sleeping it out.
TEST_F(ReactorTest, AnEventFromAnotherThreadEndsTheSocketlessWait) {
    const std::function<void()> queues[] = {
        [&] { m_caller.PostEvent(3, 1, nullptr); },
        [&] { m_caller.SendEvent(3, 2, nullptr); },
    };
    for (const std::function<void()> &queue : queues) {
        const unsigned int nWakeUps = m_reactor.GetIdleWakeUps();
        // The wait may end by itself between the look and the event.
        EXPECT_TRUE(WaitFor([&] {
            if (m_reactor.IsWaiting()) {
                queue();
            }
            return m_reactor.GetIdleWakeUps() > nWakeUps;
        }));
    }
    std::vector<int> events;
    RunOnReactor([&] { events = m_caller.m_events; });
    EXPECT_GE(std::count(events.begin(), events.end(), 3001), 1);
    EXPECT_GE(std::count(events.begin(), events.end(), 3002), 1);
}

TEST(Reactor, StopBeforeCreateHasNoEffectAndEventsRunDirectly) {
    CSelectReactor reactor;
    reactor.Stop();
    CCallHandler handler(&reactor);
    EXPECT_EQ(10, handler.SendEvent(1, 5, nullptr));
    ASSERT_TRUE(reactor.Create());
    ASSERT_TRUE(WaitFor([&] { return reactor.IsRunning(); }));
    reactor.Stop();
    EXPECT_FALSE(reactor.Join());
}

namespace {
// A reactor whose thread, once its loop has stopped, lingers in OnStopped
// until it is let go.
class CLingeringReactor : public CSelectReactor {
public:
    void OnStopped() override {
        m_bLingering = true;
        m_letGo.Wait();
        m_bLingering = false;
    }
    std::atomic<bool> m_bLingering{false};
    CSemaphore m_letGo{0};
};
}  // namespace

// Create while the stopped loop's thread is still ending must start a new
// loop, not count the ending thread as running: events sent afterwards would
// then wait for a loop that never comes.
TEST(Reactor, CreateRightAfterStopRunsANewLoop) {
    CLingeringReactor reactor;
    ASSERT_TRUE(reactor.Create());
    reactor.Stop();
    ASSERT_TRUE(WaitFor([&] { return reactor.m_bLingering.load(); }));
    std::atomic<bool> bCreating{false};
    std::thread letGo([&] {
        WaitFor([&] { return bCreating.load(); });
        reactor.m_letGo.Post();
    });
    bCreating = true;
    EXPECT_TRUE(reactor.Create());
    letGo.join();

    std::atomic<bool> bRan{false};
    std::function<void()> mark = [&] { bRan = true; };
    CCallHandler handler(&reactor);
    handler.PostEvent(CCallHandler::RUN, 0, &mark);
    ASSERT_TRUE(WaitFor([&] { return bRan.load(); }));  // (a Stop would wait for ever)
    EXPECT_TRUE(reactor.IsRunning());
    reactor.m_letGo.Post();  // for the second thread's end
    reactor.Stop();
    reactor.Join();
}

TEST(Reactor, DestroyedHandlersQueuedEventsGoToTheDispatcher) {
    CSelectReactor reactor;
    auto pHandler = std::make_unique<CCallHandler>(&reactor);
    std::function<void()> fail = [] { ADD_FAILURE() << "event of a destroyed handler"; };
    pHandler->PostEvent(CCallHandler::RUN, 0, &fail);
    pHandler.reset();
    ASSERT_TRUE(reactor.Create());
    CCallHandler witness(&reactor);
    EXPECT_EQ(2, witness.SendEvent(2, 1, nullptr));
    reactor.Stop();
    reactor.Join();
}

TEST(EventQueue, HoldsCapacityLessOnePostedEventsAndSyncEventsGoFirst) {
    CEventQueue queue(2048);
    for (int i = 0; i < 2047; i++) {
        ASSERT_TRUE(queue.Post(nullptr, 2, i, nullptr)) << i;
    }
    EXPECT_FALSE(queue.Post(nullptr, 2, 2047, nullptr));
    TSyncEventNode node = {{nullptr, 3, 99, nullptr, nullptr}, nullptr, 0, nullptr};
    queue.PushSync(&node);
    TEvent event;
    ASSERT_TRUE(queue.Pop(&event));
    EXPECT_EQ(3, event.nEventId);
    EXPECT_EQ(&node, event.pSyncNode);
    ASSERT_TRUE(queue.Pop(&event));
    EXPECT_EQ(0, event.nParam);
    EXPECT_EQ(nullptr, event.pSyncNode);
    EXPECT_TRUE(queue.Post(nullptr, 2, 2047, nullptr));
    for (int i = 1; i <= 2047; i++) {
        ASSERT_TRUE(queue.Pop(&event));
        ASSERT_EQ(i, event.nParam);
    }
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_FALSE(queue.Pop(&event));
}

// Emptiness is told without the lock from a count of queued events: each
// kind of event counts until it is popped, and a refused post never counts.
TEST(EventQueue, IsEmptyOnlyWhenEveryQueuedEventOfEitherKindWasPopped) {
    CEventQueue queue(2);
    EXPECT_TRUE(queue.IsEmpty());
    TSyncEventNode node = {{nullptr, 3, 0, nullptr, nullptr}, nullptr, 0, nullptr};
    queue.PushSync(&node);
    EXPECT_FALSE(queue.IsEmpty());
    ASSERT_TRUE(queue.Post(nullptr, 2, 0, nullptr));
    EXPECT_FALSE(queue.Post(nullptr, 2, 1, nullptr));
    TEvent event;
    ASSERT_TRUE(queue.Pop(&event));
    EXPECT_EQ(3, event.nEventId);
    EXPECT_FALSE(queue.IsEmpty());
    ASSERT_TRUE(queue.Pop(&event));
    EXPECT_EQ(2, event.nEventId);
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_FALSE(queue.Pop(&event));
}

// A reactor on a clock source the test moves: after two hours of running
// the system time steps, and a 1-s timer keeps firing once a second of
// monotonic time, neither frozen for the size of a step back nor fired early
// by a step forward.
struct TClockStepCase {
    const char *pszName;
    unsigned int nMonotonicStart;  // milliseconds
    int nWallStepSeconds;
};

void PrintTo(const TClockStepCase &c, std::ostream *pStream) {
    *pStream << c.pszName;
}

class ReactorClockStepTest : public testing::TestWithParam<TClockStepCase> {
protected:
    ReactorClockStepTest() : m_clock(GetParam().nMonotonicStart) {}
    void SetUp() override { ASSERT_TRUE(m_reactor.Create()); }
    void TearDown() override {
        m_reactor.Stop();
        m_reactor.Join();
    }
    // Moves both clocks on and returns once a loop turn has run its timers on
    // the new reading: the loop clock that an event sees is the one the
    // timers of its turn were fired on.
    void Advance(unsigned int nMilliseconds) {
        const unsigned int nBefore = LoopClock();
        m_clock.Advance(nMilliseconds);
        ASSERT_TRUE(WaitFor([&] { return LoopClock() != nBefore; }));
    }
    unsigned int LoopClock() {
        unsigned int nClock = 0;
        std::function<void()> call = [&] { nClock = m_reactor.GetClock(); };
        m_caller.SendEvent(CCallHandler::RUN, 0, &call);
        return nClock;
    }

    CSteppedClock m_clock;
    CSelectReactor m_reactor{&m_clock};
    CCallHandler m_caller{&m_reactor};
    CTimerHandler m_timer{&m_reactor};
};

TEST_P(ReactorClockStepTest, TimerKeepsItsIntervalAcrossTheStep) {
    std::function<void()> call = [&] { m_timer.SetTimer(1, 1000); };
    m_caller.SendEvent(CCallHandler::RUN, 0, &call);
    Advance(2 * 3600 * 1000);
    ASSERT_EQ(1, m_timer.m_nFired);  // late: once, not once per lost second
    m_clock.StepWall(GetParam().nWallStepSeconds);
    Advance(500);
    EXPECT_EQ(1, m_timer.m_nFired);
    Advance(500);
    EXPECT_EQ(2, m_timer.m_nFired);
    for (int nSecond = 1; nSecond <= 3; nSecond++) {
        Advance(999);
        EXPECT_EQ(1 + nSecond, m_timer.m_nFired);
        Advance(1);
        EXPECT_EQ(2 + nSecond, m_timer.m_nFired);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ReactorClockStepTest,
    testing::Values(TClockStepCase{"WallBackAnHour", 1000, -3600},
                    TClockStepCase{"WallForwardAnHour", 1000, 3600},
                    TClockStepCase{"WallBackTwoDays", 1000, -2 * 86400},
                    // The milliseconds wrap past 2^32 during the two hours.
                    TClockStepCase{"MonotonicWraps", 0xFFFFFFFFu - 3600 * 1000, 0}),
    [](const testing::TestParamInfo<TClockStepCase> &info) { return info.param.pszName; });

TEST(TimerHeap, RebasesAfterADayAndKeepsFiring) {
    // Dispatcher clocks close to the 2^32 wrap, driven by hand.
    const unsigned int nBase = 0xFFFFFF00u;
    CTimerHeap heap(nBase);
    CSelectReactor reactor;
    CTimerHandler handler(&reactor);
    heap.RegisterTimer(&handler, 1, 1000);
    heap.Expire(nBase + 999);
    EXPECT_EQ(0, handler.m_nFired);
    EXPECT_FALSE(heap.IsExpired(0));
    heap.Expire(nBase + 1000);
    EXPECT_EQ(1, handler.m_nFired);

    // A day and a half later: fired once (not once per lost interval), rebased.
    const unsigned int nLater = nBase + 86400000u + 43200000u;
    heap.Expire(nLater);
    EXPECT_EQ(2, handler.m_nFired);
    EXPECT_EQ(0u, heap.GetTimerClock());
    EXPECT_EQ(nLater, heap.GetBase());
    heap.Expire(nLater + 999);
    EXPECT_EQ(2, handler.m_nFired);
    heap.Expire(nLater + 1000);
    EXPECT_EQ(3, handler.m_nFired);
    heap.RemoveTimer(&handler, 0);
    heap.Expire(nLater + 5000);
    EXPECT_EQ(3, handler.m_nFired);
}
