// The wake-up pair: two connected loopback TCP sockets whose read end the
// reactor watches, so that a thread which hands work to the reactor (a request
// appended to a flow) ends the reactor's wait at once instead of within 10 ms.
// The reactor notifies it too for every event that another thread queues.
// Notify may be called from any thread; it writes only while the reactor is
// waiting and at most one wake-up byte is in flight, so a burst of requests
// (the reactor is busy and does not wait) writes no bytes at all.
#pragma once

#include <atomic>

#include "event/eventhandler.h"
#include "platform/ossocket.h"

class CPipeEventHandler : public CEventHandler {
public:
    // Builds the pair on port nBasePort + (process id mod 50) of 127.0.0.1, or
    // on a port the system assigns when that one is taken, registers the read
    // end with the reactor and becomes the reactor's waker for events.
    // Construct before the reactor's thread starts.
    CPipeEventHandler(CReactor *pReactor, int nBasePort);
    // The same pair on a port the system assigns, announced nowhere: for a
    // program with its own output (the exchange simulator).
    explicit CPipeEventHandler(CReactor *pReactor);
    ~CPipeEventHandler() override;

    // The reactor was woken for work handed over to it: its handlers take
    // that work up first (AskForIds), so that a request leaves before the
    // wake-up byte is read; then one byte is consumed.
    int HandleInput() override;
    void GetIds(int *pReadId, int *pWriteId) override;
    // Wakes the reactor after work was handed over to it: tells the reactor
    // of the hand-over, and sends a byte when it is waiting and no byte is
    // still unread.
    virtual void Notify();

    // The loopback port the pair was built on.
    int GetPort() const { return m_nPort; }
    unsigned int GetBytesWritten() const { return m_nBytesWritten; }
    unsigned int GetBytesRead() const { return m_nBytesRead; }

private:
    // nPort 0: one the system assigns; bAnnounce prints the address first.
    CPipeEventHandler(CReactor *pReactor, int nPort, bool bAnnounce);
    // Returns the port the pair was built on.
    int BuildPair(int nPort);

    OsSocket m_readSocket;
    OsSocket m_writeSocket;
    std::atomic<unsigned int> m_nBytesWritten;
    std::atomic<unsigned int> m_nBytesRead;
    int m_nPort;
};
