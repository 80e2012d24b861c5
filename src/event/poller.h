// The readiness wait of CSelectReactor: collect the ids to watch, wait, then
// ask which are ready. This is the only place that knows which system call
// does the waiting (poll here, so socket numbers above 1023 are safe).
#pragma once

#include <vector>

#include "platform/ossocket.h"

class CPoller {
public:
    void Clear() { m_entries.clear(); }
    void AddRead(int nId) { Add(nId, OS_POLL_READ); }
    void AddWrite(int nId) { Add(nId, OS_POLL_WRITE); }
    bool IsEmpty() const { return m_entries.empty(); }
    // Waits up to nMilliseconds; the number of ready ids, 0 when none (or on failure).
    int Wait(int nMilliseconds);
    bool IsReadable(int nId) const { return IsReady(nId, OS_POLL_READ); }
    bool IsWritable(int nId) const { return IsReady(nId, OS_POLL_WRITE); }

private:
    void Add(int nId, int nWanted);
    bool IsReady(int nId, int nWhat) const;

    std::vector<OsPollEntry> m_entries;
};
