// Operating-system threads: start, join, identity and sleeping.
// The event layer builds CThread on top of this; nothing else in the library
// creates threads. A started thread must be joined exactly once.
#pragma once

typedef void (*OsThreadProc)(void *pArg);

struct OsThread;

// Starts pProc(pArg) on a new thread; null when the system refuses.
OsThread *OsStartThread(OsThreadProc pProc, void *pArg);

// Waits for the thread to end and frees its handle; false when the wait failed.
bool OsJoinThread(OsThread *pThread);

// Lets the thread end on its own without a join; frees the handle.
void OsDetachThread(OsThread *pThread);

// Numeric id of the calling thread, unique among the running threads.
unsigned long OsCurrentThreadId();

void OsSleepMilliseconds(unsigned int nMilliseconds);
