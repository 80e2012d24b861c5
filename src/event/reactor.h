// A dispatcher with a list of socket handlers. Handlers are removed by
// marking their entry null, and the list is compacted only at the start of
// the next socket step, so a handler may remove itself (or others) while the
// list is being walked. RegisterIO and RemoveIO run on the reactor's thread,
// or before it starts.
#pragma once

#include <vector>

#include "event/eventdispatcher.h"

class CReactor : public CEventDispatcher {
public:
    explicit CReactor(const CClockSource *pClockSource = CClockSource::System());

    void RegisterIO(CEventHandler *pHandler);
    void RemoveIO(CEventHandler *pHandler);

protected:
    // Drops the entries of removed handlers.
    void PurgeRemoved();

    std::vector<CEventHandler *> m_handlers;

private:
    bool m_bPurge;
};
