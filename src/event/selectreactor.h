// The reactor that is instantiated: its socket step waits at most 10 ms for
// the registered handlers' sockets (not at all when work is pending), then
// calls the ready handlers in registration order. With busy polling set, a
// step that follows one in which sockets were ready may first poll without
// waiting for a short while: only when the last hand-over of work came that
// soon after a step in which sockets were ready.
#pragma once

#include <chrono>

#include "event/poller.h"
#include "event/reactor.h"

class CSelectReactor : public CReactor {
public:
    static const int IDLE_WAIT_MS = 10;

    explicit CSelectReactor(const CClockSource *pClockSource = CClockSource::System())
        : CReactor(pClockSource) {}

    void DispatchIOs() override;
    // After a step in which a socket was ready, the next one may poll its
    // sockets and ask its handlers for their ids without waiting, for up to
    // this long after that step, before it waits: work handed over meanwhile
    // (the next request of an application that sends on each answer) leaves
    // without a wake-up. It polls so only while the last hand-over came
    // within this time of the ready step before it (an application paced
    // further apart costs no polling), ends at the first hand-over it takes,
    // a ready socket or a queued event, and gives the processor to any
    // other thread that is ready to run on it between two polls. 0, the
    // default, never polls so. Before the thread starts.
    void SetBusyPoll(unsigned int nMicroseconds) {
        m_busyPoll = std::chrono::microseconds(nMicroseconds);
    }

private:
    typedef std::chrono::steady_clock Clock;

    // Every handler's ids into the poller (handlers take up handed-over work here).
    void CollectIds();
    // Polls without waiting until a socket is ready, an event is queued, a
    // hand-over was taken up or the busy-poll time is up; the number of
    // ready ids.
    int BusyPoll();
    // Once the first hand-over after a ready step is seen: whether it came
    // soon enough for the next ready step to be followed by busy polling.
    void LearnFromHandOver();

    CPoller m_poller;
    Clock::duration m_busyPoll = Clock::duration::zero();
    bool m_bSocketsWereReady = false;  // in the last step
    // Since the end of the last ready step, and the hand-overs counted then.
    Clock::time_point m_readyEnd;
    unsigned int m_nHandOversAtReadyEnd = 0;
    bool m_bAwaitingHandOver = false;  // none seen since the last ready step
    bool m_bBusyPollPays = false;      // the last one came within the busy-poll time
};
