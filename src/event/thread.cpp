#include "event/thread.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/osprocess.h"
#include "platform/osthread.h"
#include "utility/fatalerror.h"

CThread::CThread() : m_bRunning(false), m_nThreadId(0), m_pThread(nullptr) {}

CThread::~CThread() {
    if (m_pThread != nullptr) {
        OsDetachThread(m_pThread);
    }
}

bool CThread::Create() {
    std::lock_guard<std::mutex> guard(m_handleLock);
    if (m_bRunning) {
        return true;
    }
    if (m_pThread != nullptr) {
        // The previous run has ended but was never joined.
        OsJoinThread(m_pThread);
        m_pThread = nullptr;
    }
    m_bRunning = true;
    m_pThread = OsStartThread(ThreadBody, this);
    if (m_pThread == nullptr) {
        m_bRunning = false;
        return false;
    }
    return true;
}

// An error object that escapes Run cannot be handled anywhere else: report it
// and end the process with a failure code at once, like a fatal report. Other
// library threads may still run, so no static destructor may run under them.
template <class TError>
[[noreturn]] static void ReportEscapedError(const char *pszKind, TError *pError) {
    std::printf("%s error:\n%s\nin file %s, line %d\n", pszKind, pError->GetMsg(),
                pError->GetFile(), pError->GetLine());
    std::fflush(stdout);
    OsExitProcess(1);
}

void CThread::ThreadBody(void *pArg) {
    CThread *pThis = static_cast<CThread *>(pArg);
    pThis->m_nThreadId = OsCurrentThreadId();
    std::srand(static_cast<unsigned int>(std::time(nullptr)));
    try {
        if (pThis->OnRunning()) {
            pThis->Run();
        }
    } catch (CDesignError *pError) {
        ReportEscapedError("design", pError);
    } catch (CRuntimeError *pError) {
        ReportEscapedError("runtime", pError);
    }
    // OnStopped is the thread's last use of the object, which it may destroy.
    // A Create meanwhile joins this thread before it starts the next one.
    pThis->m_bRunning = false;
    pThis->OnStopped();
}

bool CThread::Join() {
    OsThread *pThread;
    {
        std::lock_guard<std::mutex> guard(m_handleLock);
        pThread = m_pThread;
        m_pThread = nullptr;
    }
    if (pThread == nullptr) {
        return true;
    }
    return !OsJoinThread(pThread);
}

bool CThread::IsCurrentThread() const {
    return m_nThreadId == OsCurrentThreadId();
}

void CThread::Sleep(int nMilliseconds) {
    OsSleepMilliseconds(nMilliseconds > 0 ? static_cast<unsigned int>(nMilliseconds) : 0);
}
