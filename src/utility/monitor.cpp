#include "utility/monitor.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

// Process-wide by nature: one monitor for every module and every API object.
static std::atomic<CMonitorSink *> g_pMonitorSink{nullptr};
static std::atomic<int> g_nMonitorLevel{0};

static const int MONITOR_TEXT_SIZE = 4096;

int ReportEvent(const char *pszName, int nLevel, const char *pszFormat, ...) {
    CMonitorSink *pSink = g_pMonitorSink.load();
    if (pSink == nullptr || nLevel > g_nMonitorLevel.load()) {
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
    delete g_pMonitorSink.exchange(pSink);
}

void SetMonitorLevel(int nLevel) {
    g_nMonitorLevel.store(nLevel);
}
