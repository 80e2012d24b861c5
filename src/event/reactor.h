// A dispatcher with a list of socket handlers. Handlers are removed by
// marking their entry null, and the list is compacted only at the start of
// the next socket step, so a handler may remove itself (or others) while the
// list is being walked. RegisterIO and RemoveIO run on the reactor's thread,
// or before it starts.
#pragma once

#include <atomic>
#include <vector>

#include "event/eventdispatcher.h"
#include "event/idlewait.h"

class CPipeEventHandler;

class CReactor : public CEventDispatcher {
public:
    explicit CReactor(const CClockSource *pClockSource = CClockSource::System());

    void RegisterIO(CEventHandler *pHandler);
    void RemoveIO(CEventHandler *pHandler);
    // Asks every handler for its ids now, outside the socket step, and drops
    // them: handlers take up work handed over to them when asked (a session
    // publishes its request flows and writes them), so that the wake-up
    // handler has that work leave before it reads its wake-up byte. Reactor
    // thread only; registers and removes nothing.
    void AskForIds();

    // True from before the socket step looks at its pending work and asks its
    // handlers for their ids until its wait has ended, when that wait may
    // block. A thread that has handed
    // work over (and then passed a sequentially consistent fence) and sees
    // false may leave the reactor unwoken: it is awake and asks its handlers
    // again before it next waits. Readable from any thread.
    bool IsWaiting() const { return m_bWaiting.load(std::memory_order_relaxed); }

    // Counts a hand-over of work (a request appended for the reactor): called
    // by the handing thread after it has published the work, from any thread.
    // Tells a busy-polling reactor that a turn now has work for it.
    void NoteHandOver() { m_nHandOvers.fetch_add(1, std::memory_order_release); }
    // The wake-up handler that an event queued from another thread notifies;
    // null for none: such an event then ends the wait of a step that has no
    // socket to watch. Set by the handler for its life.
    void SetWaker(CPipeEventHandler *pWaker) { m_pWaker.store(pWaker); }
    // The socketless waits that an event from another thread ended.
    unsigned int GetIdleWakeUps() const { return m_idleWait.GetWakeUps(); }

protected:
    void WakeForEvent() override;

    // Followed by a fence: set before the pending work and the handlers are
    // looked at, work handed over meanwhile is either seen by the looking or
    // sees the flag.
    void SetWaiting(bool bWaiting);

    // The hand-overs noted so far: work noted before the count was read is
    // found by a look at the handlers that follows.
    unsigned int GetHandOverCount() const { return m_nHandOvers.load(std::memory_order_acquire); }

    // Drops the entries of removed handlers.
    void PurgeRemoved();

    // The wait of a step with no socket to watch: up to nMilliseconds, ended
    // early by an event queued from another thread (also one queued after
    // the pending work was looked at).
    void WaitWithoutSockets(int nMilliseconds) { m_idleWait.Wait(nMilliseconds); }

    std::vector<CEventHandler *> m_handlers;

private:
    bool m_bPurge;
    std::atomic<bool> m_bWaiting;
    std::atomic<unsigned int> m_nHandOvers;
    std::atomic<CPipeEventHandler *> m_pWaker;
    CIdleWait m_idleWait;
};
