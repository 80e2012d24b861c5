// The reactor that is instantiated: its socket step waits at most 10 ms for
// the registered handlers' sockets (not at all when work is pending), then
// calls the ready handlers in registration order. With a hand-over spin set,
// it first watches for work handed over after a turn that answered a socket.
#pragma once

#include "event/poller.h"
#include "event/reactor.h"

class CSelectReactor : public CReactor {
public:
    static const int IDLE_WAIT_MS = 10;

    explicit CSelectReactor(const CClockSource *pClockSource = CClockSource::System())
        : CReactor(pClockSource) {}

    void DispatchIOs() override;
    // After a turn in which a socket was ready and no work was handed over
    // (CReactor::NoteHandOver), the socket step watches for a hand-over for
    // up to this long before it waits, spending that CPU time: work handed
    // over within it (the next order of an application that sends on each
    // answer) needs no wake-up. 0, the default, watches not at all. Before
    // the thread starts.
    void SetHandOverSpin(unsigned int nMicroseconds) { m_nSpinMicroseconds = nMicroseconds; }

private:
    void WatchForHandOver();

    CPoller m_poller;
    unsigned int m_nSpinMicroseconds = 0;
    bool m_bSocketsWereReady = false;  // in the last turn
    unsigned int m_nHandOversSeen = 0;
};
