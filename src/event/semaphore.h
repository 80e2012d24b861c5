// A counting semaphore; it carries the hand-back of one synchronous event
// between the sending thread and the reactor thread.
#pragma once

struct OsSemaphore;

class CSemaphore {
public:
    explicit CSemaphore(unsigned int nInitialCount);
    ~CSemaphore();
    CSemaphore(const CSemaphore &) = delete;
    CSemaphore &operator=(const CSemaphore &) = delete;

    // Waits without time limit; true when the semaphore was obtained.
    bool Wait();
    // Adds 1; true on success.
    bool Post();

private:
    OsSemaphore *m_pSemaphore;
};
