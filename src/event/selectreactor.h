// The reactor that is instantiated: its socket step waits at most 10 ms for
// the registered handlers' sockets (not at all when work is pending; with no
// socket to watch, an event from another thread ends the wait), then
// calls the ready handlers in registration order. With busy polling set, it
// may first poll without waiting for a short while, where the last answer or
// request showed that what it waits for comes that soon.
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
    // The reactor may poll its sockets and ask its handlers for their ids
    // without waiting, for up to this long, instead of waiting at once:
    // after a step in which a socket was ready (an answer), while the last
    // hand-over of work came within this time of such a step (the next
    // request of an application that sends on each answer then leaves
    // without a wake-up); after a hand-over (a request), while the last one
    // was followed by a ready socket within this time (its answer is then
    // read without a wake-up). An application paced further apart, or a
    // front that answers later, costs no polling. (Giving the processor away
    // between two polls was tried: on a loaded machine it went to other
    // processes' threads for whole time slices.) 0, the default, never polls so.
    // Before the thread starts.
    void SetBusyPoll(unsigned int nMicroseconds) {
        m_busyPoll = std::chrono::microseconds(nMicroseconds);
    }

private:
    typedef std::chrono::steady_clock Clock;

    // Every handler's ids into the poller (handlers take up handed-over work here).
    void CollectIds();
    // Polls without waiting until a socket is ready, an event is queued or
    // the busy-poll time since the last hand-over or ready step is up, or a
    // hand-over is taken up that is not followed by polling; the number of
    // ready ids.
    int BusyPoll();
    // Whether the last hand-over or ready step is one after which polling pays.
    bool PollingPays() const;
    // Notes a hand-over that the count shows since the last look, if any:
    // whether it came soon after a ready step. True when there was one.
    bool SeeHandOver();
    // Notes a ready step whose sockets were found ready at readyAt: whether
    // it came soon after a hand-over.
    void SeeReady(Clock::time_point readyAt);

    enum TLastEvent { NO_EVENT, LAST_READY, LAST_HAND_OVER };

    CPoller m_poller;
    Clock::duration m_busyPoll = Clock::duration::zero();
    bool m_bSocketsWereReady = false;  // in the last step
    TLastEvent m_lastEvent = NO_EVENT;
    Clock::time_point m_lastEventAt;  // a ready step's end, a hand-over's sighting
    unsigned int m_nHandOversSeen = 0;
    bool m_bHandOversComeSoon = false;  // the last came within the busy-poll time of a ready step
    bool m_bAnswersComeSoon = false;    // the last ready step came so soon after a hand-over
};
