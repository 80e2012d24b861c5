/*
 * Probes and switches for the running process and its sockets: handle and thread counts, the
 * standard descriptors, socket options, the time zone and a guarded memory page. The counting
 * calls give -1 when the system refuses the query, so 0 is a real count. Two pairs must be used
 * together: the descriptor from OsCloseStandardInput goes to OsRestoreStandardInput, and the page
 * from OsMapGuardedPage to OsUnmapGuardedPage.
 */
#include "platform/osprobe.h"

// Winsock before windows.h, which would bring the old socket header; the
// tool-help header needs windows.h first.
// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <io.h>
#include <tlhelp32.h>
// clang-format on

#include <cstdlib>
#include <ctime>

static SOCKET Handle(OsSocket socket) {
    // The step through unsigned int keeps a negative value from being sign-extended where SOCKET
    // is the wider type.
    return static_cast<SOCKET>(static_cast<unsigned int>(socket));
}

int OsOpenHandleCount() {
    DWORD nCount = 0;
    return GetProcessHandleCount(GetCurrentProcess(), &nCount) ? static_cast<int>(nCount) : -1;
}

int OsThreadCount() {
    // A thread snapshot covers the whole system whatever process id is passed, so the loop has to
    // pick out this process's threads by owner.
    const HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (hSnapshot == INVALID_HANDLE_VALUE) {
        return -1;
    }
    const DWORD nProcess = GetCurrentProcessId();
    THREADENTRY32 entry;
    // Thread32First fails unless the structure's size is filled in.
    entry.dwSize = sizeof(entry);
    int nCount = 0;
    for (BOOL bMore = Thread32First(hSnapshot, &entry); bMore;
         bMore = Thread32Next(hSnapshot, &entry)) {
        nCount += entry.th32OwnerProcessID == nProcess ? 1 : 0;
    }
    CloseHandle(hSnapshot);
    return nCount;
}

void OsStandardOutputToError() {
    _dup2(2, 1);
}

int OsCloseStandardInput() {
    // The duplicate keeps the input open while descriptor 0 is closed. Until the restore, the next
    // file opened may be given number 0.
    const int nSaved = _dup(0);
    _close(0);
    return nSaved;
}

void OsRestoreStandardInput(int nSaved) {
    _dup2(nSaved, 0);
    _close(nSaved);
}

int OsConnectionRefusedError() {
    return WSAECONNREFUSED;
}

int OsBytesToRead(OsSocket socket) {
    u_long nCount = 0;
    return ioctlsocket(Handle(socket), FIONREAD, &nCount) == 0 ? static_cast<int>(nCount) : -1;
}

bool OsSetSocketBufferSize(OsSocket socket, bool bSend, int nBytes) {
    return setsockopt(Handle(socket), SOL_SOCKET, bSend ? SO_SNDBUF : SO_RCVBUF,
                      reinterpret_cast<const char *>(&nBytes), sizeof(nBytes)) == 0;
}

bool OsSetSocketTimeouts(OsSocket socket, int nMilliseconds) {
    // Winsock takes these timeouts as a DWORD of milliseconds, not as a timeval; 0 means no time
    // limit.
    const DWORD nTimeout = static_cast<DWORD>(nMilliseconds);
    const char *pValue = reinterpret_cast<const char *>(&nTimeout);
    return setsockopt(Handle(socket), SOL_SOCKET, SO_RCVTIMEO, pValue, sizeof(nTimeout)) == 0 &&
           setsockopt(Handle(socket), SOL_SOCKET, SO_SNDTIMEO, pValue, sizeof(nTimeout)) == 0;
}

// Windows has no broken-pipe signal: a send on a closed connection fails.
void OsDefaultBrokenPipeSignal() {}
void OsBlockBrokenPipeSignalOnThisThread() {}

// Local times come from the C library, which reads the zone from TZ.
void OsSetTimeZone(const char *pszZone) {
    _putenv_s("TZ", pszZone != nullptr ? pszZone : "");
    // Makes the C library read TZ again; otherwise local times could keep the earlier zone.
    _tzset();
}

static int PageSize() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return static_cast<int>(info.dwPageSize);
}

char *OsMapGuardedPage(int *pPageSize) {
    const int nPage = PageSize();
    // Two adjacent pages, of which the second becomes inaccessible, so that running past the first
    // faults at once. With 4096-byte pages, offset 4095 is usable and 4096 faults.
    char *pPage = static_cast<char *>(VirtualAlloc(nullptr, 2 * static_cast<SIZE_T>(nPage),
                                                   MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    DWORD nOld = 0;
    if (pPage == nullptr) {
        return nullptr;
    }
    if (!VirtualProtect(pPage + nPage, static_cast<SIZE_T>(nPage), PAGE_NOACCESS, &nOld)) {
        VirtualFree(pPage, 0, MEM_RELEASE);
        return nullptr;
    }
    *pPageSize = nPage;
    return pPage;
}

void OsUnmapGuardedPage(char *pPage) {
    // MEM_RELEASE demands size 0 and the address VirtualAlloc returned, and frees both pages
    // together.
    VirtualFree(pPage, 0, MEM_RELEASE);
}

// Named pipes live in their own namespace here, never at a file path.
bool OsMakeNamedPipe(const char *) {
    return false;
}
