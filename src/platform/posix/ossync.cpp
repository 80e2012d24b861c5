/*
 * Mutexes and semaphores for threads of one process, on pthreads and POSIX semaphores. Each create
 * call returns a heap object with the system object inside it, and the matching destroy call ends
 * both. Destroy a mutex only when it is unlocked, and a semaphore only when nobody waits on it.
 */
#include "platform/ossync.h"

#include <pthread.h>
#include <semaphore.h>
#include <time.h>

#include <cerrno>

// A cache line of its own: two mutexes that different threads take must not
// share one.
struct alignas(64) OsMutex {
    pthread_mutex_t m_mutex;
};

struct OsSemaphore {
    sem_t m_semaphore;
};

OsMutex *OsCreateRecursiveMutex() {
    OsMutex *pMutex = new OsMutex;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&pMutex->m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    return pMutex;
}

void OsDestroyMutex(OsMutex *pMutex) {
    pthread_mutex_destroy(&pMutex->m_mutex);
    delete pMutex;
}

void OsLockMutex(OsMutex *pMutex) {
    pthread_mutex_lock(&pMutex->m_mutex);
}

// False when another thread holds the mutex. The owner succeeds again and then owes one more
// unlock.
bool OsTryLockMutex(OsMutex *pMutex) {
    return pthread_mutex_trylock(&pMutex->m_mutex) == 0;
}

void OsUnlockMutex(OsMutex *pMutex) {
    pthread_mutex_unlock(&pMutex->m_mutex);
}

OsSemaphore *OsCreateSemaphore(unsigned int nInitialCount) {
    OsSemaphore *pSemaphore = new OsSemaphore;
    sem_init(&pSemaphore->m_semaphore, 0, nInitialCount);
    return pSemaphore;
}

void OsDestroySemaphore(OsSemaphore *pSemaphore) {
    sem_destroy(&pSemaphore->m_semaphore);
    delete pSemaphore;
}

void OsWaitSemaphore(OsSemaphore *pSemaphore) {
    // A signal handler can end sem_wait with EINTR before a count was taken, so the wait starts
    // over; any other error leaves the loop.
    while (sem_wait(&pSemaphore->m_semaphore) != 0 && errno == EINTR) {
    }
}

void OsPostSemaphore(OsSemaphore *pSemaphore) {
    sem_post(&pSemaphore->m_semaphore);
}
