// The run-time description of one field type: its field id, names, the sizes
// of its record (host order, naturally aligned) and of its field data (packed,
// big-endian), and member by member the type, both offsets and the size. One
// generic pair of routines converts any record to field data and back, and
// PrintField writes a record as one item of the request and response logs.
// Descriptors are built at static initialisation and read-only afterwards.
#pragma once

#include <cstdio>

// Member type codes.
enum {
    FT_STRING = 0,  // character array, or a single character with size 1
    FT_WORD = 1,    // unsigned 16-bit integer
    FT_DWORD = 2,   // 32-bit integer
    FT_REAL4 = 3,   // 32-bit float
    FT_REAL8 = 4,   // 64-bit double
    FT_QWORD = 5,   // 64-bit integer
};

const int MAX_FIELD_MEMBERS = 80;

struct TFieldMember {
    int nType;
    int nStructOffset;
    int nStreamOffset;
    int nSize;
    char szName[32];
    bool bSecret;  // printed as *** in logs (passwords)
};

// One step of a descriptor's conversion program (see below).
struct TFieldCopyStep {
    int nSize;
    int nStructOffset;
    int nStreamOffset;
};

class CFieldDescriptor {
public:
    typedef void (*DescribeFunc)(CFieldDescriptor &descriptor);

    // Stores the identity of the field type, then lets pDescribe add the
    // members in declaration order.
    CFieldDescriptor(unsigned short wFid, int nStructSize, const char *pszFieldName,
                     const char *pszDescription, DescribeFunc pDescribe);
    CFieldDescriptor(const CFieldDescriptor &) = delete;
    CFieldDescriptor &operator=(const CFieldDescriptor &) = delete;

    // Appends a member at the current end of the field data.
    void AddMember(int nType, int nStructOffset, const char *pszName, int nSize);

    // Record to field data; pStream holds GetStreamSize() bytes.
    void StructToStream(const void *pStruct, void *pStream) const;
    // Field data of nStreamLength bytes to record. Every text member ends
    // with a zero in its last byte at the latest, whatever the field data
    // held. Members that do not lie wholly inside the field data are empty:
    // zero, and doubles the "no value" mark (DBL_MAX). Bytes beyond the
    // descriptor's stream size are ignored.
    void StreamToStruct(void *pStruct, const void *pStream, int nStreamLength) const;
    // Sets every member of the record to its empty value, as StreamToStruct
    // does for members missing from a short frame.
    void ClearStruct(void *pStruct) const;

    unsigned short GetFid() const { return m_wFid; }
    int GetStructSize() const { return m_nStructSize; }
    int GetStreamSize() const { return m_nStreamSize; }
    int GetMemberCount() const { return m_nMemberCount; }
    const TFieldMember &GetMember(int i) const { return m_members[i]; }
    const char *GetFieldName() const { return m_szFieldName; }
    const char *GetDescription() const { return m_szDescription; }

private:
    unsigned short m_wFid;
    char m_szDescription[102];
    int m_nStructSize;
    int m_nStreamSize;
    int m_nMemberCount;
    char m_szFieldName[100];
    TFieldMember m_members[MAX_FIELD_MEMBERS];

    // The conversion program: the members again, grouped by how they are
    // converted (copied, or reversed in 2, 4 or 8 bytes) so that each group is
    // one tight loop; runs of character members that are contiguous in both
    // forms are merged into one copy. Members never overlap, so order is free.
    enum { STEP_COPY, STEP_REVERSE2, STEP_REVERSE4, STEP_REVERSE8, STEP_GROUPS };
    void AddCopyStep(const TFieldMember &member);
    template <bool bToStream>
    void RunSteps(char *pTo, const char *pFrom) const;
    void DecodeShortFrame(char *pTo, const char *pFrom, int nStreamLength) const;

    TFieldCopyStep m_steps[MAX_FIELD_MEMBERS];
    int m_nGroupEnd[STEP_GROUPS];  // group g holds the steps [end of g-1, end of g)

    // Record offsets of the last byte of every text member (character arrays
    // of more than one byte), zeroed after each decode.
    int m_nTextEnds[MAX_FIELD_MEMBERS];
    int m_nTextCount;
};

// Writes the record as one log item: [Name,Member,value,Member,value...].
// Texts are written as PrintLogText writes them.
void PrintField(const void *pStruct, const CFieldDescriptor *pDescriptor, FILE *pFile);

// Writes a text of a log line: its bytes up to the first NUL, at most
// nMaxLength, with control bytes (below 0x20, and 0x7F) written as \xHH, so
// that a text from the wire can never start a line of its own. Every other
// byte, multi-byte characters included, is written as it is.
void PrintLogText(const char *pText, size_t nMaxLength, FILE *pFile);
