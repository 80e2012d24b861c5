// A thread with an event queue, a clock and timers: the loop of every reactor.
// Each iteration runs the socket step (DispatchIOs, left to the subclass),
// reads the monotonic clock of its clock source, fires the due timers and
// then runs every queued event, including those queued meanwhile; an event
// queued from another thread wakes the loop (WakeForEvent). Event id 1
// with no handler is the dispatcher's own stop event; no handler uses id 1.
#pragma once

#include <atomic>
#include <memory>

#include "event/clocksource.h"
#include "event/eventqueue.h"
#include "event/mutex.h"
#include "event/thread.h"
#include "event/timerheap.h"

class CEventDispatcher : public CThread {
public:
    static const int EVENT_QUEUE_CAPACITY = 2048;
    static const int EVENT_STOP = 1;

    // pClockSource must outlive the dispatcher.
    explicit CEventDispatcher(const CClockSource *pClockSource = CClockSource::System());
    ~CEventDispatcher() override;

    // Starts the loop's thread; true at once while the loop runs. The loop
    // counts as running from here on, so that a Stop that comes before the
    // thread has begun is not lost. After a Stop it first waits for the old
    // thread to end; on that thread itself it returns false.
    bool Create() override;
    void Run() override;
    // The dispatcher's own events: the stop event, on its own thread, ends the
    // loop after this iteration. Everything else is ignored.
    virtual int HandleEvent(int nEventId, int nParam, void *pParam);
    virtual void DispatchIOs() = 0;

    // Ends the loop (from any thread; from another one it waits until the
    // loop has taken the stop event). Join to wait for the thread to end.
    void Stop();

    // A null handler addresses the dispatcher's own HandleEvent.
    bool PostEvent(CEventHandler *pHandler, int nEventId, int nParam, void *pParam);
    int SendEvent(CEventHandler *pHandler, int nEventId, int nParam, void *pParam);
    void ClearEvents(CEventHandler *pHandler);

    // The loop clock: monotonic milliseconds, modulo 2^32, as of the last
    // SyncTime; only differences of it mean anything. Readable from any thread.
    unsigned int GetClock() const { return m_nClock; }
    // Whole seconds the loop clock has advanced since construction; they go on
    // past the wrap of the milliseconds (for heartbeat bookkeeping).
    unsigned int GetMonotonicSeconds() const { return m_nMonotonicSeconds; }
    // For a current reading, and for the wall clock where a time of day is
    // shown or stored.
    const CClockSource *GetClockSource() const { return m_pClockSource; }
    CTimerQueue *GetTimerQueue() const { return m_pTimerQueue.get(); }
    bool IsRunning() const { return m_bRunning; }

protected:
    void SyncTime();
    // Called after another thread has queued an event: a loop that may be
    // waiting for its sockets is woken, so that the event does not wait for
    // the end of that wait. Does nothing here.
    virtual void WakeForEvent() {}
    // True when events are queued or a timer is due: the socket step must not wait.
    bool HasPendingWork();

private:
    void DispatchEvents();
    int Deliver(const TEvent &event);

    const CClockSource *m_pClockSource;
    std::atomic<bool> m_bRunning;
    std::atomic<unsigned int> m_nClock;
    std::atomic<unsigned int> m_nMonotonicSeconds;
    unsigned int m_nMillisecondsIntoSecond;  // of the loop clock; loop thread only
    CEventQueue m_eventQueue;
    std::unique_ptr<CTimerQueue> m_pTimerQueue;
    CMutex m_lock;  // orders SendEvent against the running flag; recursive
};
