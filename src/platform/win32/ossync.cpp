#include "platform/ossync.h"

#include <windows.h>

// A kernel mutex, recursive for its owner. A cache line of its own, as on the
// other platform: mutexes that different threads take must not share one.
struct alignas(64) OsMutex {
    HANDLE m_hMutex;
};

struct OsSemaphore {
    HANDLE m_hSemaphore;
};

// The largest count a semaphore reaches; it serves only synchronous events,
// where one waiter meets one poster.
static const LONG SEMAPHORE_MAX = 1000;

OsMutex *OsCreateRecursiveMutex() {
    return new OsMutex{CreateMutexA(nullptr, FALSE, nullptr)};
}

void OsDestroyMutex(OsMutex *pMutex) {
    CloseHandle(pMutex->m_hMutex);
    delete pMutex;
}

// An abandoned mutex (its owner thread ended holding it) is obtained as well.
static bool Obtained(DWORD nResult) {
    return nResult == WAIT_OBJECT_0 || nResult == WAIT_ABANDONED;
}

void OsLockMutex(OsMutex *pMutex) {
    WaitForSingleObject(pMutex->m_hMutex, INFINITE);
}

bool OsTryLockMutex(OsMutex *pMutex) {
    return Obtained(WaitForSingleObject(pMutex->m_hMutex, 0));
}

void OsUnlockMutex(OsMutex *pMutex) {
    ReleaseMutex(pMutex->m_hMutex);
}

OsSemaphore *OsCreateSemaphore(unsigned int nInitialCount) {
    const LONG nInitial = nInitialCount < static_cast<unsigned int>(SEMAPHORE_MAX)
                              ? static_cast<LONG>(nInitialCount)
                              : SEMAPHORE_MAX;
    return new OsSemaphore{CreateSemaphoreA(nullptr, nInitial, SEMAPHORE_MAX, nullptr)};
}

void OsDestroySemaphore(OsSemaphore *pSemaphore) {
    CloseHandle(pSemaphore->m_hSemaphore);
    delete pSemaphore;
}

void OsWaitSemaphore(OsSemaphore *pSemaphore) {
    WaitForSingleObject(pSemaphore->m_hSemaphore, INFINITE);
}

void OsPostSemaphore(OsSemaphore *pSemaphore) {
    ReleaseSemaphore(pSemaphore->m_hSemaphore, 1, nullptr);
}
