/*
 * Hands a flow's messages to one consumer in order. Attaching notes the flow's phase number and a
 * start id; each read first compares phase numbers, rewinds to 0 when they differ, and only then
 * asks the flow for the message at the next id. The package overload reads through the buffer
 * overload, so both share one position.
 */
#include "datastruct/flowreader.h"

#include "datastruct/flow.h"
#include "datastruct/package.h"
#include "utility/fatalerror.h"

CFlowReader::CFlowReader() : m_pFlow(nullptr), m_nCommPhaseNo(0), m_nNextId(0) {}

CFlowReader::~CFlowReader() {
    DetachFlow();
}

void CFlowReader::AttachFlow(CReadOnlyFlow *pFlow, int nStartId) {
    m_pFlow = pFlow;
    m_nCommPhaseNo = pFlow != nullptr ? pFlow->GetCommPhaseNo() : 0;
    setId(nStartId, FROM_BEGIN);
}

CReadOnlyFlow *CFlowReader::DetachFlow() {
    CReadOnlyFlow *pFlow = m_pFlow;
    m_pFlow = nullptr;
    return pFlow;
}

void CFlowReader::setId(int nOffset, int nFrom) {
    switch (nFrom) {
        case FROM_BEGIN:
            m_nNextId = nOffset;
            break;
        case FROM_CURRENT:
            m_nNextId += nOffset;
            break;
        case FROM_END:
            // With 10 messages in the flow, an offset of -3 gives 7, so the last three are read
            // next.
            m_nNextId = (m_pFlow != nullptr ? m_pFlow->GetCount() : 0) + nOffset;
            break;
        default:
            DESIGN_ERROR("Invalid from parameter while calling setId of CFlowReader");
    }
}

int CFlowReader::GetNext(void *pBuffer, int nLength) {
    if (m_pFlow == nullptr) {
        return -1;
    }
    const uint16_t nCommPhaseNo = m_pFlow->GetCommPhaseNo();
    if (nCommPhaseNo != m_nCommPhaseNo) {
        m_nNextId = 0;
        m_nCommPhaseNo = nCommPhaseNo;
    }
    if (m_nNextId >= m_pFlow->GetCount()) {
        return -1;
    }
    const int n = m_pFlow->Get(m_nNextId, pBuffer, nLength);
    // A failed copy leaves the id alone, so the next call asks for the same message again.
    if (n >= 0) {
        m_nNextId++;
    }
    return n;
}

bool CFlowReader::GetNext(CPackage &package) {
    const int n = GetNext(package.Data(), package.Length());
    if (n < 0) {
        return false;
    }
    package.Truncate(n);
    package.ValidPackage();
    return true;
}
