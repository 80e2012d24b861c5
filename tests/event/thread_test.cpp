/*
 * Checks a thread's life cycle, the end of a process whose thread lets an error escape, and the
 * ownership count of the mutex. The first tests hold a thread in Run with a semaphore, so that it
 * is surely still running when Create is called again. The escaped error is tried in a death test,
 * as it ends the whole process.
 */
#include "event/thread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "event/mutex.h"
#include "event/semaphore.h"
#include "platform/osprobe.h"
#include "utility/fatalerror.h"
#include "waitfor.h"

namespace {

class CCountingThread : public CThread {
public:
    void Run() override {
        m_nRuns++;
        // Each run uses up one Post; without it Join would never return.
        m_release.Wait();
    }
    std::atomic<int> m_nRuns{0};
    CSemaphore m_release{0};
};

class CThrowingThread : public CThread {
public:
    // Thrown as a pointer; the three arguments reappear in the text that the death test matches.
    void Run() override { throw new CRuntimeError("disk gone", "flow.cpp", 12); }
};

}  // namespace

TEST(Thread, JoinWithoutAThreadReturnsAtOnce) {
    CCountingThread thread;
    EXPECT_TRUE(thread.Join());
}

TEST(Thread, CreateWhileRunningStartsNothingAndRunsAgainAfterTheEnd) {
    CCountingThread thread;
    ASSERT_TRUE(thread.Create());
    EXPECT_TRUE(thread.Create());
    ASSERT_TRUE(WaitFor([&] { return thread.m_nRuns == 1; }));
    EXPECT_FALSE(thread.IsCurrentThread());
    thread.m_release.Post();
    EXPECT_FALSE(thread.Join());
    EXPECT_EQ(1, thread.m_nRuns);

    ASSERT_TRUE(thread.Create());
    ASSERT_TRUE(WaitFor([&] { return thread.m_nRuns == 2; }));
    thread.m_release.Post();
    EXPECT_FALSE(thread.Join());
}

// The process ends at once: what an exit would run at its end (static
// destructors, atexit handlers) could tear down objects that the library's
// other threads still use.
TEST(ThreadDeathTest, EscapedErrorIsPrintedAndEndsTheProcessWithFailureAtOnce) {
    // The matcher sees the child's stderr, where the atexit handler would write too if it ran.
    EXPECT_EXIT(
        {
            OsStandardOutputToError();
            std::atexit([] { std::fputs("clean-up ran at exit\n", stderr); });
            CThrowingThread thread;
            thread.Create();
            thread.Join();
        },
        testing::ExitedWithCode(1),
        testing::AllOf(testing::HasSubstr("runtime error:\ndisk gone\nin file flow.cpp, line 12\n"),
                       testing::Not(testing::HasSubstr("clean-up ran at exit"))));
}

TEST(Mutex, IsRecursiveForItsOwner) {
    CMutex mutex;
    mutex.Lock();
    mutex.Lock();
    mutex.Unlock();
    std::atomic<bool> bTaken{false};
    std::thread other([&] {
        mutex.Lock();
        bTaken = true;
        mutex.Unlock();
    });
    // Two locks and one unlock leave the owner holding the mutex, so the other thread must still
    // be blocked after the 20 ms.
    EXPECT_FALSE(WaitFor([&] { return bTaken.load(); }, std::chrono::milliseconds(20)));
    mutex.Unlock();
    EXPECT_TRUE(WaitFor([&] { return bTaken.load(); }));
    other.join();
}
