// Monitor events: named, levelled one-line reports sent to a process-wide
// sink. The library itself installs no sink, so every report is discarded at
// once; the hook exists so that all modules report the same way.
// ReportEvent may be called from any thread; a sink must accept that.
#pragma once

class CMonitorSink {
public:
    CMonitorSink(int nValue1, int nValue2) : m_nValue1(nValue1), m_nValue2(nValue2) {}
    virtual ~CMonitorSink() {}
    // Receives every report that passes the threshold, with the sink's two values.
    virtual void Report(int nValue1, int nValue2, const char *pszKey, const char *pszText) = 0;

    int GetValue1() const { return m_nValue1; }
    int GetValue2() const { return m_nValue2; }

private:
    int m_nValue1;
    int m_nValue2;
};

// Builds "%s %d " (or "Critical %s %d " at level 2) from name and level, then
// the caller's text, cut to 4095 characters, and reports it under the key
// "event". Returns 0.
int ReportEvent(const char *pszName, int nLevel, const char *pszFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// Installs a sink (owned from now on; null allowed). The previous one is
// destroyed once no report uses it any more: here, or on the thread whose
// report ends last. Safe while other threads report.
void SetMonitorSink(CMonitorSink *pSink);

// Reports with a level above the threshold are discarded; the default is 0.
void SetMonitorLevel(int nLevel);
