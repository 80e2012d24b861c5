// Timers of a dispatcher: periodic, per handler and id, fired on the
// dispatcher's thread. CTimerHeap keeps them in a min-heap on due time, in
// milliseconds since a base that is moved forward once a day so that due
// times never wrap. Cancelled timers are only marked, and leave the heap when
// they reach its top. Not locked: used on the dispatcher's thread only.
#pragma once

#include <vector>

class CEventHandler;

class CTimerQueue {
public:
    virtual void RegisterTimer(CEventHandler *pHandler, int nTimerId, int nIntervalMs) = 0;
    // Cancels the handler's timers with this id; id 0 cancels all of them.
    virtual void RemoveTimer(CEventHandler *pHandler, int nTimerId) = 0;
    // Fires what is due at the dispatcher clock nNow.
    virtual void Expire(unsigned int nNow) = 0;
    // True when a timer was due at the last Expire.
    virtual bool IsExpired(unsigned int nNow) = 0;
    virtual ~CTimerQueue() {}
};

class CTimerHeap : public CTimerQueue {
public:
    static const unsigned int REBASE_AFTER_MS = 86400000;

    explicit CTimerHeap(unsigned int nBase);

    void RegisterTimer(CEventHandler *pHandler, int nTimerId, int nIntervalMs) override;
    void RemoveTimer(CEventHandler *pHandler, int nTimerId) override;
    void Expire(unsigned int nNow) override;
    bool IsExpired(unsigned int nNow) override;

    unsigned int GetBase() const { return m_nBase; }
    unsigned int GetTimerClock() const { return m_nTimerClock; }

private:
    struct TTimer {
        CEventHandler *pHandler;  // null once cancelled
        int nTimerId;
        int nIntervalMs;
        unsigned int nDue;
    };
    static bool Later(const TTimer &a, const TTimer &b) { return a.nDue > b.nDue; }
    void Push(const TTimer &timer);
    void Rebase();

    std::vector<TTimer> m_heap;
    unsigned int m_nTimerClock;
    unsigned int m_nBase;
};
