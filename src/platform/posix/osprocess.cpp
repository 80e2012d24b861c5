/*
 * Thin wrappers over getpid, abort and _Exit; neither ending runs destructors.
 */
#include "platform/osprocess.h"

#include <unistd.h>

#include <cstdlib>

int OsProcessId() {
    return static_cast<int>(getpid());
}

void OsAbortProcess() {
    std::abort();
}

void OsExitProcess(int nCode) {
    std::_Exit(nCode);
}
