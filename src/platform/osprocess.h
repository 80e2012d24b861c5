// The running process: its id and its abnormal end.
#pragma once

int OsProcessId();

// Ends the process at once, abnormally: no destructors, no stream flushed.
[[noreturn]] void OsAbortProcess();
// Ends the process at once with the exit code: no destructors, no atexit
// handlers, no stream flushed, so that nothing is torn down under threads
// that still run.
[[noreturn]] void OsExitProcess(int nCode);
