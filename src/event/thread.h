// A thread object: Create starts a thread that runs OnRunning, Run and
// OnStopped; once it has ended, Create may start it again. The reactors are
// threads of this kind. Destroying the object neither stops nor waits for the
// thread: whoever owns it stops and joins it first.
#pragma once

#include <atomic>
#include <mutex>

struct OsThread;

class CThread {
public:
    CThread();
    virtual ~CThread();
    CThread(const CThread &) = delete;
    CThread &operator=(const CThread &) = delete;

    // Starts the thread; true at once, starting nothing, while it runs.
    virtual bool Create();
    // Called on the new thread before Run; Run is skipped when it is false.
    virtual bool OnRunning() { return true; }
    // Called on the thread after Run has returned: the thread's last use of
    // the object, so an override may destroy it (the thread is then left to
    // end on its own).
    virtual void OnStopped() {}
    virtual void Run() = 0;

    // Waits for the thread to end: false when it ended, true when there was
    // no thread to wait for or the wait failed.
    bool Join();
    bool IsCurrentThread() const;
    static void Sleep(int nMilliseconds);

private:
    static void ThreadBody(void *pArg);

    std::atomic<bool> m_bRunning;
    std::atomic<unsigned long> m_nThreadId;
    std::mutex m_handleLock;  // guards m_pThread against Create and Join racing
    OsThread *m_pThread;      // the started thread until it is joined
};
