// The running process: its id and its abnormal end.
#pragma once

int OsProcessId();

// Ends the process at once, abnormally: no destructors, no stream flushed.
[[noreturn]] void OsAbortProcess();
