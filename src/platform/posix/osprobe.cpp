/*
 * Lets tests inspect and alter their own process through /proc, descriptor duplication, socket
 * options, signal settings and page protection. Several calls change state of the whole process,
 * such as its time zone, its SIGPIPE action or descriptors 0 and 1. Closing and restoring standard
 * input form a pair, as do mapping and unmapping the guarded page.
 */
#include "platform/osprobe.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

// The entries of a folder, less "." and "..", or -1.
static int CountEntries(const char *pszFolder) {
    DIR *pDir = opendir(pszFolder);
    if (pDir == nullptr) {
        return -1;
    }
    int nCount = 0;
    while (const dirent *pEntry = readdir(pDir)) {
        nCount += pEntry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(pDir);
    return nCount;
}

int OsOpenHandleCount() {
    // The folder's own descriptor, open while it is read, is not counted.
    const int nCount = CountEntries("/proc/self/fd");
    // With descriptors 0, 1 and 2 open the folder shows four entries, the fourth being the one
    // opendir holds, and the result is 3.
    return nCount < 0 ? -1 : nCount - 1;
}

int OsThreadCount() {
    return CountEntries("/proc/self/task");
}

void OsStandardOutputToError() {
    dup2(2, 1);
}

int OsCloseStandardInput() {
    const int nSaved = dup(0);
    close(0);
    return nSaved;
}

void OsRestoreStandardInput(int nSaved) {
    // dup2 puts the saved copy back on descriptor 0, closing whatever took that number meanwhile;
    // the copy is then surplus.
    dup2(nSaved, 0);
    close(nSaved);
}

int OsConnectionRefusedError() {
    return ECONNREFUSED;
}

int OsBytesToRead(OsSocket socket) {
    int nCount = 0;
    return ioctl(socket, FIONREAD, &nCount) == 0 ? nCount : -1;
}

bool OsSetSocketBufferSize(OsSocket socket, bool bSend, int nBytes) {
    return setsockopt(socket, SOL_SOCKET, bSend ? SO_SNDBUF : SO_RCVBUF, &nBytes, sizeof(nBytes)) ==
           0;
}

bool OsSetSocketTimeouts(OsSocket socket, int nMilliseconds) {
    // 1500 ms becomes 1 second and 500000 microseconds. A time-out of 0 means waiting without
    // limit.
    const timeval timeout = {nMilliseconds / 1000, nMilliseconds % 1000 * 1000};
    return setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) == 0 &&
           setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout)) == 0;
}

void OsDefaultBrokenPipeSignal() {
    std::signal(SIGPIPE, SIG_DFL);
}

void OsBlockBrokenPipeSignalOnThisThread() {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
}

void OsSetTimeZone(const char *pszZone) {
    if (pszZone != nullptr) {
        setenv("TZ", pszZone, 1);
    } else {
        unsetenv("TZ");
    }
    // The C library takes up the changed TZ here; localtime_r need not look at it by itself.
    tzset();
}

char *OsMapGuardedPage(int *pPageSize) {
    const size_t nPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void *p = mmap(nullptr, 2 * nPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        return nullptr;
    }
    char *pPage = static_cast<char *>(p);
    // Protection works on whole pages, so data must end exactly at pPage + nPage for a read one
    // byte too far to fault.
    if (mprotect(pPage + nPage, nPage, PROT_NONE) != 0) {
        munmap(p, 2 * nPage);
        return nullptr;
    }
    *pPageSize = static_cast<int>(nPage);
    return pPage;
}

void OsUnmapGuardedPage(char *pPage) {
    // The unmapped length has to cover both pages, the inaccessible one included.
    munmap(pPage, 2 * static_cast<size_t>(sysconf(_SC_PAGESIZE)));
}

bool OsMakeNamedPipe(const char *pszPath) {
    return mkfifo(pszPath, 0600) == 0;
}
