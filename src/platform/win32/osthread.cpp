/*
 * Threads on Win32, each described by a heap record holding the thread handle, the procedure and
 * its argument. ThreadEntry adapts the procedure to the signature CreateThread calls. Join or
 * detach, whichever the starter uses, closes the handle and frees the record, so only one of them
 * may be called, and only once.
 */
#include "platform/osthread.h"

#include <windows.h>

#include <new>

struct OsThread {
    HANDLE m_hThread;
    OsThreadProc m_pProc;
    void *m_pArg;
};

static DWORD WINAPI ThreadEntry(LPVOID pArg) {
    OsThread *pThread = static_cast<OsThread *>(pArg);
    pThread->m_pProc(pThread->m_pArg);
    return 0;
}

OsThread *OsStartThread(OsThreadProc pProc, void *pArg) {
    OsThread *pThread = new (std::nothrow) OsThread{nullptr, pProc, pArg};
    if (pThread == nullptr) {
        return nullptr;
    }
    // Started suspended so that the handle is stored before the body runs.
    DWORD nId = 0;
    HANDLE hThread = CreateThread(nullptr, 0, ThreadEntry, pThread, CREATE_SUSPENDED, &nId);
    if (hThread == nullptr) {
        // No thread was created, so the record still belongs to this call alone.
        delete pThread;
        return nullptr;
    }
    pThread->m_hThread = hThread;
    ResumeThread(hThread);
    return pThread;
}

bool OsJoinThread(OsThread *pThread) {
    // A thread handle becomes signalled when the thread ends; its exit code is not looked at.
    const bool bJoined = WaitForSingleObject(pThread->m_hThread, INFINITE) == WAIT_OBJECT_0;
    CloseHandle(pThread->m_hThread);
    delete pThread;
    return bJoined;
}

void OsDetachThread(OsThread *pThread) {
    CloseHandle(pThread->m_hThread);
    delete pThread;
}

unsigned long OsCurrentThreadId() {
    return GetCurrentThreadId();
}

void OsSleepMilliseconds(unsigned int nMilliseconds) {
    Sleep(nMilliseconds);
}
