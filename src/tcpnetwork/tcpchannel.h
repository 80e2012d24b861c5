// A channel over a connected TCP socket, made non-blocking with Nagle's
// algorithm off. Created by the TCP client and server; owned by the session
// that uses it. Writing to a connection the peer has closed returns -1 and
// raises no signal. The address texts are held by the object itself.
// Reads take up to READ_AHEAD_SIZE bytes from the socket at once and hand
// them out as asked, so that a stream read in small pieces costs one system
// call per READ_AHEAD_SIZE bytes; what is held is reported by HasHeldInput.
#pragma once

#include <memory>

#include "network/channel.h"

class CTcpChannel : public CChannel {
public:
    // What one receive from the socket asks for (a read of more asks for that).
    static const int READ_AHEAD_SIZE = 65536;

    // Takes the socket over; failing to make it non-blocking is fatal.
    explicit CTcpChannel(int nSocket);
    ~CTcpChannel() override;

    // Bytes read from the socket and not yet handed out, while connected (a
    // disconnected channel is never read again).
    bool HasHeldInput() const override { return IsConnected() && m_nHeldStart < m_nHeldEnd; }

    // Dotted-decimal text; the remote one is 0.0.0.0 when the peer's address
    // could not be read.
    const char *GetRemoteName() const override { return m_szRemoteName; }
    const char *GetLocalName() const override { return m_szLocalName; }

    // IPv4, network order.
    unsigned int GetRemoteAddress() const { return m_nRemoteAddress; }
    unsigned int GetLocalAddress() const { return m_nLocalAddress; }

protected:
    int ReadImp(int nSize, char *pBuffer) override;
    int WriteImp(int nSize, const char *pBuffer) override;
    bool AvailableImp() override;
    bool DisconnectImp() override;
    bool CheckConnectionImp() override;

private:
    // One receive from the socket into pBuffer, with the result convention
    // of ReadImp.
    int Receive(int nSize, char *pBuffer);

    // Allocated at the first read, so that a channel that is never read
    // holds none of it.
    std::unique_ptr<char[]> m_pReadAhead;
    int m_nHeldStart;
    int m_nHeldEnd;
    unsigned int m_nRemoteAddress;
    unsigned int m_nLocalAddress;
    char m_szRemoteName[16];
    char m_szLocalName[16];
};
