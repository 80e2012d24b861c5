// The simulator's listening socket on the reactor: binds the address given
// (a busy or bad address is a result with the system's reason, never an
// abort) and hands every accepted connection to the server as a TCP channel.
// Runs on the server's reactor thread.
#pragma once

#include <functional>
#include <string>

#include "event/eventhandler.h"

class CChannel;

class CFrontListener : public CEventHandler {
public:
    typedef std::function<void(CChannel *)> Acceptor;

    CFrontListener(CReactor *pReactor, Acceptor accept);
    ~CFrontListener() override;

    // Listens on host:port (port 0: one the system picks); false with the
    // reason when it cannot.
    bool Listen(const std::string &sHost, int nPort, std::string *pError);
    void Close();
    bool IsListening() const { return m_nSocket >= 0; }
    int GetPort() const { return m_nPort; }

    void GetIds(int *pReadId, int *pWriteId) override;
    int HandleInput() override;

private:
    Acceptor m_accept;
    int m_nSocket;
    int m_nPort;
};
