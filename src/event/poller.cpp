/*
 * Keeps one entry per socket: Add merges what is wanted, Wait has the poll fill in what is ready,
 * and IsReady reads that back.
 */
#include "event/poller.h"

// A reactor watches a handful of sockets, so linear searches are the cheapest.
void CPoller::Add(int nId, int nWanted) {
    for (OsPollEntry &entry : m_entries) {
        if (entry.socket == nId) {
            entry.nWanted |= nWanted;
            return;
        }
    }
    m_entries.push_back({nId, nWanted, 0});
}

int CPoller::Wait(int nMilliseconds) {
    const int nReady = OsPoll(m_entries.data(), static_cast<int>(m_entries.size()), nMilliseconds);
    return nReady > 0 ? nReady : 0;
}

bool CPoller::IsReady(int nId, int nWhat) const {
    for (const OsPollEntry &entry : m_entries) {
        if (entry.socket == nId) {
            return (entry.nReady & nWhat) != 0;
        }
    }
    // An id that was not added before the wait counts as not ready.
    return false;
}
