/*
 * Builds and reads one FTDC package inside the buffer it inherits from CPackage. For sending,
 * PreparePackage empties the window, AddField appends frames at its tail and MakePackage puts the
 * header in front last, when length and frame count are known. For receiving, ValidPackage moves
 * the header into m_header and leaves the frames in the window, where CFieldIterator walks them
 * and a descriptor decodes them.
 */
#include "ftdcprotocol/ftdcpackage.h"

#include <cstring>

#include "utility/bigendian.h"

CFieldIterator::CFieldIterator(const char *pBegin, const char *pEnd,
                               const CFieldDescriptor *pFilter)
    : m_wFid(0),
      m_wLength(0),
      m_pFilter(pFilter),
      m_pEnd(pEnd),
      m_pCursor(pBegin),
      m_pCurrent(nullptr) {
    // Stands on the first matching frame at once, so callers test IsEnd before they call Next.
    Next();
}

void CFieldIterator::Next() {
    m_pCurrent = nullptr;
    while (m_pCurrent == nullptr) {
        if (m_pCursor == nullptr || m_pEnd - m_pCursor < FTDC_FIELD_HEADER_LENGTH) {
            return;
        }
        m_wFid = LoadBigEndian16(m_pCursor);
        m_wLength = LoadBigEndian16(m_pCursor + 2);
        m_pCursor += FTDC_FIELD_HEADER_LENGTH;
        // The length comes from the stream: if a frame claims 10 bytes and 6 are left it is
        // refused, and the cursor goes to the end so that a further Next stays ended.
        if (m_pEnd - m_pCursor < m_wLength) {
            m_pCursor = m_pEnd;
            return;
        }
        if (m_pFilter == nullptr || m_wFid == m_pFilter->GetFid()) {
            m_pCurrent = m_pCursor;
        }
        // Steps over a visited frame too, so the next call begins at the following header while
        // m_pCurrent keeps pointing at the data.
        m_pCursor += m_wLength;
    }
}

int CFieldIterator::RetrieveField(const CFieldDescriptor *pDescriptor, void *pStruct) const {
    if (IsEnd()) {
        return 0;
    }
    pDescriptor->StreamToStruct(pStruct, m_pCurrent, m_wLength);
    return pDescriptor->GetStreamSize();
}

CFtdcPackage::CFtdcPackage() {
    std::memset(&m_header, 0, sizeof(m_header));
    m_header.Chain = FTDC_CHAIN_LAST;
}

int CFtdcPackage::GetActiveID() {
    return m_header.SequenceSeries;
}

int CFtdcPackage::ValidPackage() {
    if (Length() < FTDC_HEADER_LENGTH) {
        return -1;
    }
    const char *p = Data();
    m_header.Version = static_cast<unsigned char>(p[0]);
    m_header.Chain = p[1];
    m_header.SequenceSeries = LoadBigEndian16(p + 2);
    m_header.TransactionId = LoadBigEndian32(p + 4);
    m_header.SequenceNumber = LoadBigEndian32(p + 8);
    m_header.FieldCount = LoadBigEndian16(p + 12);
    m_header.FTDCContentLength = LoadBigEndian16(p + 14);
    m_header.RequestId = LoadBigEndian32(p + 16);
    // A window of 50 bytes needs a content length of 30. The header members are already
    // overwritten when this check fails.
    if (m_header.FTDCContentLength != Length() - FTDC_HEADER_LENGTH) {
        return -2;
    }
    Pop(FTDC_HEADER_LENGTH);
    return m_header.FTDCContentLength + FTDC_HEADER_LENGTH;
}

int CFtdcPackage::MakePackage() {
    m_header.FTDCContentLength = static_cast<unsigned short>(Length());
    unsigned short wCount = 0;
    // Has to run before Push, while the window still begins with the first frame and not with the
    // header.
    for (CFieldIterator it = GetFieldIterator(); !it.IsEnd(); it.Next()) {
        wCount++;
    }
    m_header.FieldCount = wCount;
    char *p = Push(FTDC_HEADER_LENGTH);
    if (p == nullptr) {
        return -1;
    }
    p[0] = static_cast<char>(m_header.Version);
    p[1] = m_header.Chain;
    StoreBigEndian(p + 2, m_header.SequenceSeries);
    StoreBigEndian(p + 4, m_header.TransactionId);
    StoreBigEndian(p + 8, m_header.SequenceNumber);
    StoreBigEndian(p + 12, m_header.FieldCount);
    StoreBigEndian(p + 14, m_header.FTDCContentLength);
    StoreBigEndian(p + 16, m_header.RequestId);
    return 0;
}

void CFtdcPackage::PreparePackage(unsigned int nTid, char chChain, unsigned char chVersion) {
    AllocateMax();
    Truncate(0);
    std::memset(&m_header, 0, sizeof(m_header));
    m_header.Chain = chChain;
    m_header.TransactionId = nTid;
    m_header.Version = chVersion;
}

char *CFtdcPackage::AddField(unsigned short wFid, unsigned short wLength) {
    char *pTail = Tail();
    // A frame with 10 bytes of data takes 14, so at least 15 must be free.
    if (pTail == nullptr || BufferEnd() - pTail <= FTDC_FIELD_HEADER_LENGTH + wLength) {
        return nullptr;
    }
    StoreBigEndian(pTail, wFid);
    StoreBigEndian(pTail + 2, wLength);
    SetTail(pTail + FTDC_FIELD_HEADER_LENGTH + wLength);
    return pTail + FTDC_FIELD_HEADER_LENGTH;
}

int CFtdcPackage::AddField(const CFieldDescriptor *pDescriptor, const void *pStruct) {
    char *pFieldData =
        AddField(pDescriptor->GetFid(), static_cast<unsigned short>(pDescriptor->GetStreamSize()));
    if (pFieldData == nullptr) {
        return -1;
    }
    pDescriptor->StructToStream(pStruct, pFieldData);
    return 0;
}

int CFtdcPackage::GetSingleField(const CFieldDescriptor *pDescriptor, void *pStruct) {
    // The new iterator already stands on the first frame of this FID or at the end, where
    // RetrieveField returns 0.
    return GetFieldIterator(pDescriptor).RetrieveField(pDescriptor, pStruct);
}

CFieldIterator CFtdcPackage::GetFieldIterator(const CFieldDescriptor *pFilter) const {
    return CFieldIterator(Data(), Data() + Length(), pFilter);
}
