// A recursive mutex: the owning thread may lock it again and unlocks it as
// many times. Guards the event queues, the dispatcher and the request flows.
#pragma once

struct OsMutex;

class CMutex {
public:
    CMutex();
    ~CMutex();
    CMutex(const CMutex &) = delete;
    CMutex &operator=(const CMutex &) = delete;

    void Lock();
    void Unlock();

private:
    OsMutex *m_pMutex;
};

// Holds a mutex for the life of a scope.
class CMutexGuard {
public:
    explicit CMutexGuard(CMutex &mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~CMutexGuard() { m_mutex.Unlock(); }
    CMutexGuard(const CMutexGuard &) = delete;
    CMutexGuard &operator=(const CMutexGuard &) = delete;

private:
    CMutex &m_mutex;
};
