// The wait of a reactor that has no socket to watch (the connect thread's):
// up to a time-out, or until another thread wakes it. A wake-up that comes
// while no wait is under way ends the next wait at once, so one given after
// the reactor last looked at its work is never missed.
#pragma once

#include <condition_variable>
#include <mutex>

class CIdleWait {
public:
    // Waits up to nMilliseconds or until woken; true when woken.
    bool Wait(int nMilliseconds);
    // From any thread.
    void Wake();
    // The waits that a wake-up ended.
    unsigned int GetWakeUps() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_woken;
    bool m_bWoken = false;        // under the lock
    unsigned int m_nWakeUps = 0;  // under the lock
};
