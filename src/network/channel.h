// A channel: one connected, non-blocking byte stream (TCP or TLS). Read and
// Write return a positive count of bytes moved, 0 when the stream would
// block, and -1 when it is broken, closed by the peer or disconnected.
// Used by one thread at a time (its session's reactor thread). Destroying a
// channel does not close its socket: the owner calls Disconnect first.
#pragma once

class CChannel {
public:
    // Connected from construction; nId is the socket.
    explicit CChannel(int nId);
    virtual ~CChannel();
    CChannel(const CChannel &) = delete;
    CChannel &operator=(const CChannel &) = delete;

    // The peer's and the local address as text; empty in this base.
    virtual const char *GetRemoteName() const;
    virtual const char *GetLocalName() const;
    // The common name of the peer's certificate, or null.
    virtual const char *GetRemoteCommonName() const;
    virtual int GetId() const;
    // Whether bytes already taken from the socket wait inside the channel (a
    // TLS record decrypted but not all read): the socket no longer reports
    // them as readable. False in this base.
    virtual bool HasHeldInput() const;

    // -1 without touching the socket once disconnected.
    int Read(int nSize, char *pBuffer);
    int Write(int nSize, const char *pBuffer);
    bool Available();
    // Closes the stream: the new connected flag (false), or false at once
    // when already disconnected.
    bool Disconnect();
    // Whether the stream is still usable; a failed check disconnects it.
    bool CheckConnection();

    bool IsConnected() const { return m_bConnected; }

protected:
    virtual int ReadImp(int nSize, char *pBuffer) = 0;
    virtual int WriteImp(int nSize, const char *pBuffer) = 0;
    virtual bool AvailableImp() = 0;
    // Each result becomes the new connected flag.
    virtual bool DisconnectImp() = 0;
    virtual bool CheckConnectionImp() = 0;

private:
    bool m_bConnected;
    int m_nId;
};
