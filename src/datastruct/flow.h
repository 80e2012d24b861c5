// A flow: an append-only sequence of messages numbered from 0, with a 16-bit
// communication phase number. A new phase number empties the flow, and every
// reader that notices it starts again from 0.
// Readers (CFlowReader) follow a read-only flow by position; the flow does not
// know them. The virtual operations keep this order in every implementation.
#pragma once

#include <cstdint>

class CReadOnlyFlow {
public:
    CReadOnlyFlow() = default;
    CReadOnlyFlow(const CReadOnlyFlow &) = delete;
    CReadOnlyFlow &operator=(const CReadOnlyFlow &) = delete;
    virtual ~CReadOnlyFlow() = default;

    // Number of messages; valid ids are 0 to count - 1.
    virtual int GetCount() const = 0;
    virtual uint16_t GetCommPhaseNo() const = 0;
    // Copies message nId into the buffer and returns its length; -1 when the
    // message is not available.
    virtual int Get(int nId, void *pBuffer, int nLength) = 0;
};

class CFlow : public CReadOnlyFlow {
public:
    // Starts a new phase: the flow is emptied when the number differs.
    virtual void SetCommPhaseNo(uint16_t nPhaseNo) = 0;
    // Keeps only the first nCount messages.
    virtual bool Truncate(int nCount) = 0;
    // Adds a message and returns its id, or -1 when it is refused.
    virtual int Append(const void *pData, int nLength) = 0;
    // The counter that holds the count, for monitoring; may be null.
    virtual const int *GetCountAddress() const = 0;
};
