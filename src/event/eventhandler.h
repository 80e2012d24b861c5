// The base of everything a reactor calls: socket readiness (HandleInput,
// HandleOutput with the ids from GetIds), timers (OnTimer) and events
// (HandleEvent). A handler is bound to one reactor for its whole life, and
// every call into it comes from that reactor's thread; other threads only
// queue events for it (PostEvent, SendEvent).
#pragma once

class CReactor;

class CEventHandler {
public:
    explicit CEventHandler(CReactor *pReactor);
    // Cancels the handler's timers, leaves the reactor's socket list and turns
    // its queued events into events of the dispatcher, which ignores them.
    virtual ~CEventHandler();
    CEventHandler(const CEventHandler &) = delete;
    CEventHandler &operator=(const CEventHandler &) = delete;

    // The read id is readable (or, for a negative id, some socket was ready).
    virtual int HandleInput() { return 0; }
    // The write id is writable.
    virtual int HandleOutput() { return 0; }
    virtual void OnTimer(int /*nTimerId*/) {}
    virtual int HandleEvent(int /*nEventId*/, int /*nParam*/, void * /*pParam*/) { return 0; }
    // The sockets to watch: 0 none; negative: call in every iteration in which
    // any socket was ready. Writes nothing by default.
    virtual void GetIds(int * /*pReadId*/, int * /*pWriteId*/) {}

    // Replaces the handler's timers of this id by a periodic one.
    void SetTimer(int nTimerId, int nIntervalMs);
    // Cancels the handler's timers of this id; 0 cancels all of them.
    void KillTimer(int nTimerId);
    // Queues an event for this handler; false when the queue is full.
    bool PostEvent(int nEventId, int nParam, void *pParam);
    // Runs HandleEvent on the reactor's thread and returns its result.
    int SendEvent(int nEventId, int nParam, void *pParam);

    CReactor *GetReactor() const { return m_pReactor; }

private:
    CReactor *const m_pReactor;
};
