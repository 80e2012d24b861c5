// The FTDC package: a 20-byte header followed by field frames. Used by the
// engine to build requests and by the FTDC layer to read what the front sends.
//
// Header, big-endian, no padding:
//   0 Version (1)  1 Chain (1: 'L' last, 'C' more follow)  2 SequenceSeries (2)
//   4 TransactionId (4)  8 SequenceNumber (4)  12 FieldCount (2)
//   14 FTDCContentLength (2)  16 RequestId (4)
// Field frame: FID (2), Length (2), then Length bytes of field data.
// Readers stay inside the window for any bytes: a truncated frame ends the
// iteration, and a bad content length is a result, never a crash.
#pragma once

#include "datastruct/package.h"
#include "ftdcprotocol/fielddescriptor.h"

const int FTDC_HEADER_LENGTH = 20;
const int FTDC_FIELD_HEADER_LENGTH = 4;
const char FTDC_CHAIN_LAST = 'L';
const char FTDC_CHAIN_CONTINUE = 'C';

struct TFtdcPackageHeader {
    unsigned char Version;
    char Chain;
    unsigned short SequenceSeries;
    unsigned int TransactionId;
    unsigned int SequenceNumber;
    unsigned short FieldCount;
    unsigned short FTDCContentLength;
    unsigned int RequestId;
};

// A cursor over the field frames of a window, optionally only those of one FID.
class CFieldIterator {
public:
    CFieldIterator(const char *pBegin, const char *pEnd, const CFieldDescriptor *pFilter);

    bool IsEnd() const { return m_pCurrent == nullptr; }
    void Next();
    unsigned short GetFid() const { return m_wFid; }
    unsigned short GetLength() const { return m_wLength; }
    const char *GetFieldData() const { return m_pCurrent; }
    // Decodes the visited frame into the record; the descriptor's stream size,
    // or 0 when the iteration has ended.
    int RetrieveField(const CFieldDescriptor *pDescriptor, void *pStruct) const;

private:
    unsigned short m_wFid;
    unsigned short m_wLength;
    const CFieldDescriptor *m_pFilter;
    const char *m_pEnd;
    const char *m_pCursor;
    const char *m_pCurrent;
};

class CFtdcPackage : public CPackage {
public:
    CFtdcPackage();

    int GetActiveID() override;
    // Takes the header off a window that holds exactly one package: -1 for
    // fewer than 20 bytes, -2 when the content length disagrees with the bytes.
    int ValidPackage() override;
    // Counts the frames, then puts the header in front; -1 without head room.
    int MakePackage() override;

    // Starts a new outgoing package in the same buffer: empty content, header
    // zeroed but for the three values given.
    void PreparePackage(unsigned int nTid, char chChain, unsigned char chVersion);

    // Appends a frame and returns where its nLength bytes of data go; null
    // (nothing changed) unless a byte of the buffer stays free behind it.
    char *AddField(unsigned short wFid, unsigned short wLength);
    // Appends the record as field data; -1 when it does not fit.
    int AddField(const CFieldDescriptor *pDescriptor, const void *pStruct);
    // Decodes the first frame of the descriptor's FID into the record; the
    // descriptor's stream size, or 0 (record untouched) when there is none.
    int GetSingleField(const CFieldDescriptor *pDescriptor, void *pStruct);

    CFieldIterator GetFieldIterator(const CFieldDescriptor *pFilter = nullptr) const;

    const TFtdcPackageHeader &GetHeader() const { return m_header; }
    unsigned int GetTID() const { return m_header.TransactionId; }
    void SetTID(unsigned int nTid) { m_header.TransactionId = nTid; }
    char GetChain() const { return m_header.Chain; }
    void SetChain(char chChain) { m_header.Chain = chChain; }
    unsigned char GetVersion() const { return m_header.Version; }
    void SetVersion(unsigned char chVersion) { m_header.Version = chVersion; }
    unsigned short GetSequenceSeries() const { return m_header.SequenceSeries; }
    void SetSequenceSeries(unsigned short wSeries) { m_header.SequenceSeries = wSeries; }
    unsigned int GetSequenceNumber() const { return m_header.SequenceNumber; }
    void SetSequenceNumber(unsigned int nNumber) { m_header.SequenceNumber = nNumber; }
    unsigned int GetRequestId() const { return m_header.RequestId; }
    void SetRequestId(unsigned int nRequestId) { m_header.RequestId = nRequestId; }
    unsigned short GetFieldCount() const { return m_header.FieldCount; }
    unsigned short GetContentLength() const { return m_header.FTDCContentLength; }

private:
    TFtdcPackageHeader m_header;
};
