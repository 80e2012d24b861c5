// A channel over a connected TCP socket, made non-blocking with Nagle's
// algorithm off. Created by the TCP client and server; owned by the session
// that uses it. Writing to a connection the peer has closed returns -1 and
// raises no signal. The address texts are held by the object itself.
#pragma once

#include "network/channel.h"

class CTcpChannel : public CChannel {
public:
    // Takes the socket over; failing to make it non-blocking is fatal.
    explicit CTcpChannel(int nSocket);
    ~CTcpChannel() override;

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
    unsigned int m_nRemoteAddress;
    unsigned int m_nLocalAddress;
    char m_szRemoteName[16];
    char m_szLocalName[16];
};
