// A client makes one outgoing connection and wraps the connected socket in a
// channel. It lives only for one Connect call: the network factory creates
// it, connects with it and destroys it. Connect blocks the calling thread,
// and gives up within ABANDON_CHECK_MS once the abandon flag it was given is
// set from another thread. A failed Connect leaves why, as one line of text,
// for the diagnostic log.
#pragma once

#include <atomic>
#include <string>

#include "platform/ossocket.h"

class CChannel;
class CServiceName;

class CClient {
public:
    // How often a wait of Connect looks at the abandon flag.
    static constexpr int ABANDON_CHECK_MS = 20;
    // The failure of an abandoned attempt.
    static constexpr char ABANDONED_FAILURE[] = "given up, the connecting was stopped";

    CClient() = default;
    virtual ~CClient() = default;
    CClient(const CClient &) = delete;
    CClient &operator=(const CClient &) = delete;

    // The connected channel, owned by the caller, or null when the attempt
    // failed or was abandoned.
    virtual CChannel *Connect(const CServiceName *pName) = 0;
    // Wraps a connected socket; the channel owns it from then on.
    virtual CChannel *CreateChannel(int nSocket) = 0;

    // The flag that abandons Connect when set (null: never); it must outlive
    // the Connect call.
    void SetAbandonFlag(const std::atomic<bool> *pAbandon) { m_pAbandon = pAbandon; }
    bool IsAbandoned() const { return m_pAbandon != nullptr && m_pAbandon->load(); }

    // Why the last Connect gave null ("" before any failure).
    const char *GetFailure() const { return m_failure.c_str(); }

protected:
    void SetFailure(const std::string &sText) { m_failure = sText; }
    // Waits up to nMilliseconds for the socket to be ready for nWanted
    // (OS_POLL_READ and/or OS_POLL_WRITE), looking at the abandon flag after
    // each short wait: 1 ready, 0 timed out or abandoned, -1 the wait failed.
    int WaitReady(OsSocket socket, int nWanted, int nMilliseconds) const;

private:
    const std::atomic<bool> *m_pAbandon = nullptr;  // not owned
    std::string m_failure;
};
