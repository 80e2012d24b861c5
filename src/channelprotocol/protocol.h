// One layer of a session's protocol stack. Incoming data comes up from the
// layer below (Pop), is split into this layer's packages and each is handed to
// the upper layer its header names; outgoing packages go down (Send, Push),
// each layer writing its header into the head room in front of the data.
// A stack runs on its session's reactor thread. A negative result on the way
// up means the stack may already be destroyed (a disconnection ran inside):
// every caller then returns at once without touching its members.
#pragma once

#include <memory>
#include <vector>

#include "datastruct/package.h"
#include "event/eventhandler.h"

class CProtocol : public CEventHandler {
public:
    // pRecvPackage and pSendPackage are this layer's package kind (owned);
    // either may be null for a layer that has no header of its own.
    CProtocol(CReactor *pReactor, int nHeaderSize, CPackage *pRecvPackage, CPackage *pSendPackage);
    ~CProtocol() override;

    // Data from the layer below: split into packages, each delivered upwards.
    virtual int Pop(CPackage *pData, CProtocol *pLower);
    virtual void AttachLower(CProtocol *pLower, int nActiveId);
    virtual void DetachLower(CProtocol *pLower);
    // Writes this layer's header and passes the package to every lower layer.
    virtual int Push(CPackage *pPackage, CProtocol *pUpper);
    // One complete package of this layer, to the upper layer of its active id,
    // else to the default upper; dropped (0) when there is neither.
    virtual int OnRecvPackage(CPackage *pPackage);
    // The data held a package that failed validation.
    virtual int OnRecvErrorPackage(CPackage * /*pData*/) { return 0; }
    // A package from the layer above.
    virtual int Send(CPackage *pPackage, CProtocol *pUpper);
    virtual int MakePackage(CPackage *pPackage, CProtocol *pUpper);

    void SetErrorHandler(CEventHandler *pHandler) { m_pErrorHandler = pHandler; }
    void SetDefaultUpper(CProtocol *pUpper) { m_pDefaultUpper = pUpper; }
    int GetActiveID() const { return m_nActiveId; }
    // Head room a package needs for the headers of this layer and all below.
    int GetHeaderReserve() const { return m_nHeaderReserve; }

protected:
    // Sends the event to the error handler, at once (same reactor thread).
    void NotifyError(int nEventId, int nParam, void *pParam);
    CPackage *GetSendPackage() const { return m_pSendPackage.get(); }

private:
    std::unique_ptr<CPackage> m_pRecvPackage;
    std::unique_ptr<CPackage> m_pSendPackage;
    std::vector<CProtocol *> m_lowers;
    std::vector<CProtocol *> m_uppers;  // in attachment order
    int m_nHeaderReserve;
    int m_nActiveId;
    CProtocol *m_pDefaultUpper;
    CEventHandler *m_pErrorHandler;
};
