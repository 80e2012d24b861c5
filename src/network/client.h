// A client makes one outgoing connection and wraps the connected socket in a
// channel. It lives only for one Connect call: the network factory creates
// it, connects with it and destroys it. Connect blocks the calling thread.
// A failed Connect leaves why, as one line of text, for the diagnostic log.
#pragma once

#include <string>

class CChannel;
class CServiceName;

class CClient {
public:
    CClient() = default;
    virtual ~CClient() = default;
    CClient(const CClient &) = delete;
    CClient &operator=(const CClient &) = delete;

    // The connected channel, owned by the caller, or null when the attempt
    // failed.
    virtual CChannel *Connect(const CServiceName *pName) = 0;
    // Wraps a connected socket; the channel owns it from then on.
    virtual CChannel *CreateChannel(int nSocket) = 0;

    // Why the last Connect gave null ("" before any failure).
    const char *GetFailure() const { return m_failure.c_str(); }

protected:
    void SetFailure(const std::string &sText) { m_failure = sText; }

private:
    std::string m_failure;
};
