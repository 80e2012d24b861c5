// The reactor that is instantiated: its socket step waits at most 10 ms for
// the registered handlers' sockets (not at all when work is pending), then
// calls the ready handlers in registration order.
#pragma once

#include "event/poller.h"
#include "event/reactor.h"

class CSelectReactor : public CReactor {
public:
    static const int IDLE_WAIT_MS = 10;

    explicit CSelectReactor(const CClockSource *pClockSource = CClockSource::System())
        : CReactor(pClockSource) {}

    void DispatchIOs() override;

private:
    CPoller m_poller;
};
