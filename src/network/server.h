// A server listens on a service name and wraps each accepted connection in a
// channel. The client library creates only one kind, the TCP server of the
// wake-up pair. The service name is not owned and must outlive the server.
#pragma once

class CChannel;
class CServiceName;

class CServer {
public:
    explicit CServer(const CServiceName *pName);
    virtual ~CServer();
    CServer(const CServer &) = delete;
    CServer &operator=(const CServer &) = delete;

    // One pending connection as a channel owned by the caller, or null when
    // none is pending or accepting failed; never blocks.
    virtual CChannel *Accept() = 0;
    // The listening socket.
    virtual int GetId() const = 0;
    // Wraps an accepted socket; the channel owns it from then on.
    virtual CChannel *CreateChannel(int nSocket) = 0;

    const CServiceName *GetServiceName() const { return m_pName; }

private:
    const CServiceName *m_pName;
};
