// A reader that follows a flow by position: it keeps its own next id and
// starts again from 0 by itself when it sees a new phase number. The FTDC
// publishers read the request queues with it on the reactor thread.
// The flow is not owned and must outlive the attachment. One thread at a time.
#pragma once

#include <cstdint>

class CPackage;
class CReadOnlyFlow;

class CFlowReader {
public:
    // Origins for setId.
    enum { FROM_BEGIN = 0, FROM_CURRENT = 1, FROM_END = 2 };

    CFlowReader();
    ~CFlowReader();
    CFlowReader(const CFlowReader &) = delete;
    CFlowReader &operator=(const CFlowReader &) = delete;

    // Follows pFlow from message nStartId on, in the flow's current phase.
    void AttachFlow(CReadOnlyFlow *pFlow, int nStartId);
    // Returns the flow followed so far; the reader then follows none.
    CReadOnlyFlow *DetachFlow();
    int GetId() const { return m_nNextId; }
    // Moves the next id relative to an origin; any other origin is a fatal
    // design error. FROM_END counts from the flow's count.
    void setId(int nOffset, int nFrom);
    // Copies the next message into the buffer and returns its length; -1 when
    // there is no flow, nothing new, or the message is not available (the
    // reader then stays on it).
    int GetNext(void *pBuffer, int nLength);
    // Reads the next message into the package's window, which the caller has
    // opened over the whole data room (AllocateMax), narrows the window to the
    // message and lets the package decode its header. False when nothing was
    // read.
    bool GetNext(CPackage &package);

private:
    CReadOnlyFlow *m_pFlow;
    uint16_t m_nCommPhaseNo;
    int m_nNextId;
};
