// What the tests look at or change in their own process beyond what the
// library needs: open handles and threads, standard input, socket buffers and
// time-outs, the broken-pipe signal, the time zone, guarded memory and named
// pipes. Built as a library of its own (ovixprobe) that only tests link.
#pragma once

#include "platform/ossocket.h"

// Open descriptors (POSIX) or handles (Windows) of the process; -1 unknown.
int OsOpenHandleCount();
// Threads of the process; -1 unknown.
int OsThreadCount();

// Sends standard output where standard error goes (death tests watch only
// standard error, the fatal reports go to standard output).
void OsStandardOutputToError();

// Closes standard input's descriptor 0 and returns what restores it.
int OsCloseStandardInput();
void OsRestoreStandardInput(int nSaved);

// The socket error code of a connection the peer refused.
int OsConnectionRefusedError();

// Bytes waiting to be read on the socket, or -1.
int OsBytesToRead(OsSocket socket);
bool OsSetSocketBufferSize(OsSocket socket, bool bSend, int nBytes);
// Blocking reads and writes on the socket give up after nMilliseconds.
bool OsSetSocketTimeouts(OsSocket socket, int nMilliseconds);

// Gives the broken-pipe signal its default action (ending the process), or
// keeps it from the calling thread, where the platform has such a signal.
void OsDefaultBrokenPipeSignal();
void OsBlockBrokenPipeSignalOnThisThread();

// Sets the time zone of local times from a POSIX TZ text ("EST8", "XYZ-9");
// null gives back the system's own.
void OsSetTimeZone(const char *pszZone);

// Two pages: the first readable and writable, the second inaccessible, so
// that a read past the first page's end faults. Null when refused.
char *OsMapGuardedPage(int *pPageSize);
void OsUnmapGuardedPage(char *pPage);

// Makes a named pipe at the path; false where the platform has no such file.
bool OsMakeNamedPipe(const char *pszPath);
