/*
 * Threads on pthreads, each described by a heap record that carries the procedure and its argument
 * into ThreadEntry. The starter ends its use of the record with one call, either join or detach;
 * both free it, so the pointer is dead afterwards. A null from the start call means that no thread
 * runs.
 */
#include "platform/osthread.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <new>

struct OsThread {
    pthread_t m_thread;
    OsThreadProc m_pProc;
    void *m_pArg;
};

static void *ThreadEntry(void *pArg) {
    OsThread *pThread = static_cast<OsThread *>(pArg);
    pThread->m_pProc(pThread->m_pArg);
    return nullptr;
}

OsThread *OsStartThread(OsThreadProc pProc, void *pArg) {
    OsThread *pThread = new (std::nothrow) OsThread{pthread_t(), pProc, pArg};
    if (pThread == nullptr) {
        return nullptr;
    }
    // The new thread may run before m_thread is stored; ThreadEntry reads only the two fields
    // filled in beforehand.
    if (pthread_create(&pThread->m_thread, nullptr, ThreadEntry, pThread) != 0) {
        delete pThread;
        return nullptr;
    }
    return pThread;
}

bool OsJoinThread(OsThread *pThread) {
    const bool bJoined = pthread_join(pThread->m_thread, nullptr) == 0;
    delete pThread;
    return bJoined;
}

void OsDetachThread(OsThread *pThread) {
    pthread_detach(pThread->m_thread);
    delete pThread;
}

unsigned long OsCurrentThreadId() {
    return static_cast<unsigned long>(syscall(SYS_gettid));
}

void OsSleepMilliseconds(unsigned int nMilliseconds) {
    // Split into seconds and nanoseconds: 1500 ms gives 1 and 500000000. An interrupted nanosleep
    // writes back the time left, so the loop sleeps only the rest.
    timespec remaining = {static_cast<time_t>(nMilliseconds / 1000),
                          static_cast<long>(nMilliseconds % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}
