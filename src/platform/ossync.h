// Operating-system locks: a recursive mutex and a counting semaphore, behind
// opaque handles so that no system header leaks into the rest of the library.
// The event layer wraps them as CMutex and CSemaphore.
#pragma once

struct OsMutex;
struct OsSemaphore;

// The owner thread may lock a recursive mutex again; each lock needs its unlock.
OsMutex *OsCreateRecursiveMutex();
void OsDestroyMutex(OsMutex *pMutex);
void OsLockMutex(OsMutex *pMutex);
bool OsTryLockMutex(OsMutex *pMutex);
void OsUnlockMutex(OsMutex *pMutex);

OsSemaphore *OsCreateSemaphore(unsigned int nInitialCount);
void OsDestroySemaphore(OsSemaphore *pSemaphore);
void OsWaitSemaphore(OsSemaphore *pSemaphore);
void OsPostSemaphore(OsSemaphore *pSemaphore);
