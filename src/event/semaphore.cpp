/*
 * Wraps a platform semaphore: the constructor creates it or raises a runtime error, and the
 * destructor destroys it, so no thread may still be waiting then.
 */
#include "event/semaphore.h"

#include "platform/ossync.h"
#include "utility/fatalerror.h"

CSemaphore::CSemaphore(unsigned int nInitialCount)
    : m_pSemaphore(OsCreateSemaphore(nInitialCount)) {
    if (m_pSemaphore == nullptr) {
        RUNTIME_ERROR("Can not create semaphore");
    }
}

CSemaphore::~CSemaphore() {
    OsDestroySemaphore(m_pSemaphore);
}

bool CSemaphore::Wait() {
    OsWaitSemaphore(m_pSemaphore);
    return true;
}

bool CSemaphore::Post() {
    OsPostSemaphore(m_pSemaphore);
    return true;
}
