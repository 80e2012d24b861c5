/*
 * Gives the process id and two ways to end the process without running destructors or atexit
 * handlers.
 */
#include "platform/osprocess.h"

#include <windows.h>

#include <cstdlib>

int OsProcessId() {
    return static_cast<int>(GetCurrentProcessId());
}

void OsAbortProcess() {
    std::abort();
}

void OsExitProcess(int nCode) {
    std::_Exit(nCode);
}
