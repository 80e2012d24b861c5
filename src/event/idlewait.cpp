/*
 * Parks a thread on a condition variable, with a flag that holds a wake-up until a wait consumes
 * it.
 */
#include "event/idlewait.h"

#include <chrono>

bool CIdleWait::Wait(int nMilliseconds) {
    std::unique_lock<std::mutex> guard(m_lock);
    const bool bWoken = m_woken.wait_for(guard, std::chrono::milliseconds(nMilliseconds),
                                         [this] { return m_bWoken; });
    if (bWoken) {
        // Several wakes before one wait merge into this flag and count once.
        m_bWoken = false;
        m_nWakeUps++;
    }
    return bWoken;
}

void CIdleWait::Wake() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bWoken = true;
    }
    m_woken.notify_one();
}

unsigned int CIdleWait::GetWakeUps() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nWakeUps;
}
