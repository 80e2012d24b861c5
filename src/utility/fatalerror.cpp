/*
 * Reports one message and ends the process; design and runtime errors share the printed form,
 * while EmergencyExit goes through the monitor.
 */
#include "utility/fatalerror.h"

#include <cstdio>

#include "platform/osprocess.h"
#include "utility/monitor.h"

[[noreturn]] static void PrintAndAbort(const char *pszKind, const char *pszMessage,
                                       const char *pszFile, int nLine) {
    std::printf("%s:%s in line %d of file %s\n", pszKind, pszMessage, nLine, pszFile);
    // Flushed by hand because ending a process by abort need not write out buffered output, and
    // the message would be lost.
    std::fflush(stdout);
    OsAbortProcess();
}

void FatalDesignError(const char *pszMessage, const char *pszFile, int nLine) {
    PrintAndAbort("DesignError", pszMessage, pszFile, nLine);
}

void FatalRuntimeError(const char *pszMessage, const char *pszFile, int nLine) {
    PrintAndAbort("RuntimeError", pszMessage, pszFile, nLine);
}

void EmergencyExit(const char *pszMessage, const char *pszFile, int nLine) {
    ReportEvent("EmergencyExit", 1, ":%s in line %d of file %s\n", pszMessage, nLine, pszFile);
    OsAbortProcess();
}
