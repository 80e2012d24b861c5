// The diagnostic log an application may open (OpenDiagnosticLog): one line
// per connection attempt and its outcome, per line of a name server's
// answer, and per connection lost, each with
// the front's address and the reason in words. Closed by default, so nothing
// is written unless asked for. Written from the connect thread and the
// worker thread, under its own lock; each line is flushed.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

class CClockSource;

class CDiagnosticLog {
public:
    explicit CDiagnosticLog(const CClockSource *pClockSource) : m_pClockSource(pClockSource) {}
    ~CDiagnosticLog();
    CDiagnosticLog(const CDiagnosticLog &) = delete;
    CDiagnosticLog &operator=(const CDiagnosticLog &) = delete;

    // Closes the log if open and opens the file for appending: 0, or -1 when
    // it cannot be opened (the log is closed then).
    int Open(const char *pszFileName);
    // "YYYYMMDD HH:MM:SS,<address>,<text>" when the log is open.
    void Write(const char *pszAddress, const char *pszText);
    // The outcome of a connection attempt: pszFailure null when connected.
    void WriteAttempt(const char *pszAddress, const char *pszFailure);
    // A line of a name server's answer (outside text: control bytes are
    // written as \xHH, and at most 200 bytes), under the name server that
    // connected last, with why it was skipped (null when it became a front).
    void WriteNameServerLine(const char *pszLine, const char *pszFault);
    // The connection that ended (the one the last successful attempt made:
    // the engine keeps one at a time), with its reason code and text.
    void WriteLoss(int nReason);

private:
    std::string LastConnected();

    const CClockSource *m_pClockSource;
    std::mutex m_lock;
    FILE *m_pFile = nullptr;
    std::string m_lastConnected;
};
