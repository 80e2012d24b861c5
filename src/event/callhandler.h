// Runs a closure on a reactor's thread and waits for it: how a thread that
// does not own a running reactor (a tool, a test, a benchmark) touches the
// handlers bound to it. Run on the reactor's own thread, or while the reactor
// does not run, calls the closure at once.
#pragma once

#include <functional>

#include "event/eventhandler.h"

class CCallHandler : public CEventHandler {
public:
    using CEventHandler::CEventHandler;

    void Run(std::function<void()> call) { SendEvent(EVENT_RUN, 0, &call); }

    int HandleEvent(int nEventId, int /*nParam*/, void *pParam) override {
        if (nEventId == EVENT_RUN) {
            (*static_cast<std::function<void()> *>(pParam))();
        }
        return 0;
    }

private:
    static const int EVENT_RUN = 0x7001;
};
