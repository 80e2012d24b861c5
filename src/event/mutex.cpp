/*
 * Wraps the platform's recursive mutex, which lives as long as the object; a failed creation is
 * reported through RUNTIME_ERROR.
 */
#include "event/mutex.h"

#include "platform/ossync.h"
#include "utility/fatalerror.h"

CMutex::CMutex() : m_pMutex(OsCreateRecursiveMutex()) {
    if (m_pMutex == nullptr) {
        RUNTIME_ERROR("Can not create mutex");
    }
}

CMutex::~CMutex() {
    OsDestroyMutex(m_pMutex);
}

void CMutex::Lock() {
    OsLockMutex(m_pMutex);
}

void CMutex::Unlock() {
    OsUnlockMutex(m_pMutex);
}
