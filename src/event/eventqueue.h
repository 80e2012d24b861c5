// The event queue of a dispatcher: a bounded ring of posted events and a list
// of synchronous events, which always go first. Any thread may post or push;
// only the dispatcher's thread pops. Everything is under one lock, except the
// count of queued events, which an idle dispatcher reads without the lock.
#pragma once

#include <atomic>

#include "event/mutex.h"

class CEventHandler;
class CSemaphore;

struct TSyncEventNode;

struct TEvent {
    CEventHandler *pHandler;  // null: the dispatcher itself
    int nEventId;
    int nParam;
    void *pParam;
    TSyncEventNode *pSyncNode;  // null for a posted event
};

// A synchronous event waiting for its result; it lives on the sender's stack.
struct TSyncEventNode {
    TEvent event;
    CSemaphore *pSemaphore;
    int nResult;
    TSyncEventNode *pNext;
};

class CEventQueue {
public:
    explicit CEventQueue(int nCapacity);
    ~CEventQueue();
    CEventQueue(const CEventQueue &) = delete;
    CEventQueue &operator=(const CEventQueue &) = delete;

    // False when the ring is full: it holds at most capacity - 1 events.
    bool Post(CEventHandler *pHandler, int nEventId, int nParam, void *pParam);
    void PushSync(TSyncEventNode *pNode);
    // The oldest synchronous event, else the oldest posted one; false when empty.
    bool Pop(TEvent *pEvent);
    // The handler's queued events are readdressed to the dispatcher.
    void ClearEvents(CEventHandler *pHandler);
    // Takes no lock: an event queued meanwhile is seen by the next look.
    bool IsEmpty() const { return m_nQueued.load(std::memory_order_acquire) == 0; }

private:
    CMutex m_lock;
    const int m_nCapacity;
    TEvent *m_pRing;
    int m_nReadIndex;
    int m_nWriteIndex;
    TSyncEventNode *m_pSyncHead;
    TSyncEventNode *m_pSyncTail;
    // Posted and synchronous events queued; changed under the lock.
    std::atomic<int> m_nQueued;
};
