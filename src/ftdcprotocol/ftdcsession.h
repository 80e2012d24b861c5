// The session the engine talks to a front through: framing, compression and
// FTDC layers over the channel. It publishes the request flows as series,
// delivers series packages to their subscribers and every other package to
// the package handler. Runs on the main reactor; destroys itself when it
// disconnects, like every session.
#pragma once

#include <cstdint>
#include <memory>

#include "compressprotocol/compressprotocol.h"
#include "ftdcprotocol/framedsession.h"
#include "ftdcprotocol/ftdcprotocol.h"

class CFtdcSession;

// Receives the packages of the session that no subscriber takes.
class CFtdcPackageHandler {
public:
    virtual int HandlePackage(CFtdcPackage *pPackage, CFtdcSession *pSession) = 0;
    virtual ~CFtdcPackageHandler() {}
};

class CFtdcSession : public CFramedSession {
public:
    CFtdcSession(CReactor *pReactor, CChannel *pChannel);
    ~CFtdcSession() override;

    int HandleEvent(int nEventId, int nParam, void *pParam) override;
    // When nothing waits to be written, the request flows are read first;
    // what the send cache then holds is written at once while the socket
    // takes it.
    void GetIds(int *pReadId, int *pWriteId) override;
    // Reason 0 hands everything the flows hold to the send cache first.
    int Disconnect(int nReason) override;

    void Publish(CFlow *pFlow, uint16_t wSeries, int nStartId);
    void RegisterSubscriber(CFtdcSubscriber *pSubscriber);
    // Sends a package outside any series, with its series and number as set.
    int SendPackage(CFtdcPackage *pPackage);
    void SetPackageHandler(CFtdcPackageHandler *pHandler) { m_pPackageHandler = pHandler; }
    void SetReadTimeout(unsigned int nSeconds);
    CFtdcProtocol *GetFtdcProtocol() const { return m_pFtdcProtocol.get(); }
    CCompressProtocol *GetCompressProtocol() const { return m_pCompressProtocol.get(); }

private:
    class CPackagePort;
    int DeliverPackage(CFtdcPackage *pPackage);

    std::unique_ptr<CCompressProtocol> m_pCompressProtocol;
    std::unique_ptr<CFtdcProtocol> m_pFtdcProtocol;
    std::unique_ptr<CPackagePort> m_pPackagePort;
    CFtdcPackageHandler *m_pPackageHandler;
};
