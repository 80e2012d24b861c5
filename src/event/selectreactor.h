// The reactor that is instantiated: its socket step waits at most 10 ms for
// the registered handlers' sockets (not at all when work is pending), then
// calls the ready handlers in registration order. With busy polling set, a
// step that follows one in which sockets were ready first polls without
// waiting for a short while.
#pragma once

#include "event/poller.h"
#include "event/reactor.h"

class CSelectReactor : public CReactor {
public:
    static const int IDLE_WAIT_MS = 10;

    explicit CSelectReactor(const CClockSource *pClockSource = CClockSource::System())
        : CReactor(pClockSource) {}

    void DispatchIOs() override;
    // After a step in which a socket was ready, the next one polls its
    // sockets and asks its handlers for their ids without waiting, for up to
    // this long, before it waits: work handed over meanwhile (the next
    // request of an application that sends on each answer) leaves without a
    // wake-up, and an answer that comes meanwhile is read without one. It
    // costs that CPU time after each busy step, none while idle. Ends early
    // at a ready socket or a queued event. 0, the default, never polls so.
    // Before the thread starts.
    void SetBusyPoll(unsigned int nMicroseconds) { m_nBusyPollMicroseconds = nMicroseconds; }

private:
    // Every handler's ids into the poller (handlers take up handed-over work here).
    void CollectIds();
    // Polls without waiting until a socket is ready, an event is queued or
    // the busy-poll time is up; the number of ready ids.
    int BusyPoll();

    CPoller m_poller;
    unsigned int m_nBusyPollMicroseconds = 0;
    bool m_bSocketsWereReady = false;  // in the last step
};
