#include "utility/monitor.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>

// Process-wide by nature: one monitor for every module and every API object.
// The sink is shared with the reports that use it, so that replacing it
// destroys the old one only after the last of them has returned. The holder
// is never destroyed: the process may end while threads still report.
static std::shared_ptr<CMonitorSink> &InstalledSink() {
    static std::shared_ptr<CMonitorSink> *s_pSink = new std::shared_ptr<CMonitorSink>;
    return *s_pSink;
}
static std::mutex g_sinkLock;  // guards InstalledSink's pointer, never held during a report
static std::atomic<bool> g_bSinkInstalled{false};
static std::atomic<int> g_nMonitorLevel{0};

static std::shared_ptr<CMonitorSink> CurrentSink() {
    std::lock_guard<std::mutex> guard(g_sinkLock);
    return InstalledSink();
}

static const int MONITOR_TEXT_SIZE = 4096;

int ReportEvent(const char *pszName, int nLevel, const char *pszFormat, ...) {
    if (!g_bSinkInstalled.load() || nLevel > g_nMonitorLevel.load()) {
        return 0;
    }
    const std::shared_ptr<CMonitorSink> pSink = CurrentSink();
    if (pSink == nullptr) {
        return 0;
    }
    char szText[MONITOR_TEXT_SIZE];
    int nPrefix = std::snprintf(szText, sizeof(szText), nLevel == 2 ? "Critical %s %d " : "%s %d ",
                                pszName, nLevel);
    if (nPrefix < 0) {
        return 0;
    }
    if (nPrefix < MONITOR_TEXT_SIZE - 1) {
        va_list args;
        va_start(args, pszFormat);
        std::vsnprintf(szText + nPrefix, sizeof(szText) - nPrefix, pszFormat, args);
        va_end(args);
    }
    pSink->Report(pSink->GetValue1(), pSink->GetValue2(), "event", szText);
    return 0;
}

void SetMonitorSink(CMonitorSink *pSink) {
    std::shared_ptr<CMonitorSink> pNew(pSink);
    {
        std::lock_guard<std::mutex> guard(g_sinkLock);
        InstalledSink().swap(pNew);
        g_bSinkInstalled.store(pSink != nullptr);
    }
    // pNew holds the old sink now: it goes here, or with the last report using it.
}

void SetMonitorLevel(int nLevel) {
    g_nMonitorLevel.store(nLevel);
}
