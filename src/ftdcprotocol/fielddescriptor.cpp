/*
 * Converts records between their in-memory form and packed big-endian field data, and prints them
 * to logs, driven by tables of members. The constructor's callback registers each member through
 * AddMember, which assigns the packed offset and also feeds a second table of steps, grouped by
 * kind of conversion. Encoding, and decoding of full-length data, run through the steps; shorter
 * data is walked member by member, since a merged step no longer shows where each member ends.
 * PrintField reads the member table too, but takes the values from a record in host form.
 */
#include "ftdcprotocol/fielddescriptor.h"

#include <cfloat>
#include <cstdint>
#include <cstring>

#include "utility/bigendian.h"
#include "utility/fatalerror.h"

// Names are compared exactly, case included. A new member whose value must stay out of the logs
// has to be added here.
static bool IsSecretMember(const char *pszName) {
    return std::strcmp(pszName, "Password") == 0 || std::strcmp(pszName, "OldPassword") == 0 ||
           std::strcmp(pszName, "NewPassword") == 0;
}

// Gives the fixed width of a number type. Texts have none, so AddMember checks their size
// separately.
static int SizeOfType(int nType) {
    switch (nType) {
        case FT_WORD:
            return 2;
        case FT_DWORD:
        case FT_REAL4:
            return 4;
        case FT_REAL8:
        case FT_QWORD:
            return 8;
        default:
            return 0;
    }
}

CFieldDescriptor::CFieldDescriptor(unsigned short wFid, int nStructSize, const char *pszFieldName,
                                   const char *pszDescription, DescribeFunc pDescribe)
    : m_wFid(wFid),
      m_nStructSize(nStructSize),
      m_nStreamSize(0),
      m_nMemberCount(0),
      m_nGroupEnd(),
      m_nTextCount(0) {
    // The >= keeps room for the terminating zero: a 100-byte buffer takes a name of at most 99
    // characters. The strcpy calls below rely on this check.
    if (std::strlen(pszFieldName) >= sizeof(m_szFieldName) ||
        std::strlen(pszDescription) >= sizeof(m_szDescription)) {
        DESIGN_ERROR("field name or description too long");
    }
    std::strcpy(m_szFieldName, pszFieldName);
    std::strcpy(m_szDescription, pszDescription);
    // Must come last: AddMember needs the record size and counters that start at zero.
    pDescribe(*this);
}

void CFieldDescriptor::AddMember(int nType, int nStructOffset, const char *pszName, int nSize) {
    if (m_nMemberCount >= MAX_FIELD_MEMBERS) {
        DESIGN_ERROR("too many members in a field descriptor");
    }
    if (std::strlen(pszName) >= sizeof(m_members[0].szName)) {
        DESIGN_ERROR("member name too long");
    }
    if (nType == FT_STRING ? nSize < 1 : nSize != SizeOfType(nType)) {
        DESIGN_ERROR("member size does not match its type");
    }
    // The end may equal the record size: in a 16-byte record, 8 bytes at offset 8 fit, but at
    // offset 12 they would end at 20.
    if (nStructOffset < 0 || nStructOffset + nSize > m_nStructSize) {
        DESIGN_ERROR("member lies outside its record");
    }
    TFieldMember &member = m_members[m_nMemberCount++];
    member.nType = nType;
    member.nStructOffset = nStructOffset;
    // Field data has no padding, so a member starts where the previous ones end. An FT_WORD
    // followed by an FT_REAL8 at record offset 8 gets stream offsets 0 and 2, and the stream size
    // becomes 10.
    member.nStreamOffset = m_nStreamSize;
    member.nSize = nSize;
    std::strcpy(member.szName, pszName);
    member.bSecret = IsSecretMember(pszName);
    m_nStreamSize += nSize;
    AddCopyStep(member);
    // A one-byte member is a plain character whose only byte is its value, so it must not be
    // zeroed after decoding.
    if (nType == FT_STRING && nSize > 1) {
        m_nTextEnds[m_nTextCount++] = nStructOffset + nSize - 1;
    }
}

// Inserts the member at the end of its group, which keeps the groups adjacent in m_steps. Each
// member adds at most one step, so MAX_FIELD_MEMBERS entries are enough.
void CFieldDescriptor::AddCopyStep(const TFieldMember &member) {
    int nGroup;
    switch (member.nType) {
        case FT_STRING:
            nGroup = STEP_COPY;
            break;
        case FT_WORD:
            nGroup = STEP_REVERSE2;
            break;
        case FT_DWORD:
        case FT_REAL4:
            nGroup = STEP_REVERSE4;
            break;
        default:
            nGroup = STEP_REVERSE8;
            break;
    }
    const int nEnd = m_nGroupEnd[nGroup];
    // Texts of 11 and 13 bytes at offsets 0 and 11 in both forms become one copy of 24 bytes.
    // Alignment padding in the record, or a number between the texts, breaks the run and starts a
    // new step.
    if (nGroup == STEP_COPY && nEnd > 0) {
        TFieldCopyStep &last = m_steps[nEnd - 1];
        if (last.nStructOffset + last.nSize == member.nStructOffset &&
            last.nStreamOffset + last.nSize == member.nStreamOffset) {
            last.nSize += member.nSize;
            return;
        }
    }
    const int nTotal = m_nGroupEnd[STEP_GROUPS - 1];
    // Moves the later groups up by one, from the top down so that no step is overwritten before it
    // has been moved.
    for (int i = nTotal; i > nEnd; i--) {
        m_steps[i] = m_steps[i - 1];
    }
    m_steps[nEnd] = {member.nSize, member.nStructOffset, member.nStreamOffset};
    // This group and those behind it now end one step later. With ends 2, 3, 3, 4, a new two-byte
    // step goes to index 3, the old step 3 moves to 4, and the ends become 2, 4, 4, 5.
    for (int g = nGroup; g < STEP_GROUPS; g++) {
        m_nGroupEnd[g]++;
    }
}

// Copies one member from one form to the other; numbers have their byte order
// reversed, which is the same operation in both directions.
template <class TNumber>
static inline void CopyReversed(char *pTo, const char *pFrom) {
    // Packed numbers may lie at unaligned addresses, so the value is read through memcpy and not
    // through a cast pointer.
    TNumber v;
    std::memcpy(&v, pFrom, sizeof(v));
    StoreBigEndian(pTo, v);
}

// Converts a single member by its type, for the member walk of DecodeShortFrame. Floats and
// doubles are moved as integers of the same width, so their bits are kept without any numeric
// conversion.
static inline void ConvertMember(int nType, int nSize, char *pTo, const char *pFrom) {
    switch (nType) {
        case FT_STRING:
            std::memcpy(pTo, pFrom, nSize);
            break;
        case FT_WORD:
            CopyReversed<uint16_t>(pTo, pFrom);
            break;
        case FT_DWORD:
        case FT_REAL4:
            CopyReversed<uint32_t>(pTo, pFrom);
            break;
        case FT_REAL8:
        case FT_QWORD:
            CopyReversed<uint64_t>(pTo, pFrom);
            break;
        default:
            break;
    }
}

// The direction is a template argument, so the choice of offset is settled at compile time and
// costs nothing inside the loops.
template <bool bToStream>
static inline int ToOffset(const TFieldCopyStep &step) {
    return bToStream ? step.nStreamOffset : step.nStructOffset;
}

template <bool bToStream>
static inline int FromOffset(const TFieldCopyStep &step) {
    return bToStream ? step.nStructOffset : step.nStreamOffset;
}

template <class TNumber, bool bToStream>
static inline void ReverseSteps(const TFieldCopyStep *pBegin, const TFieldCopyStep *pEnd, char *pTo,
                                const char *pFrom) {
    for (const TFieldCopyStep *pStep = pBegin; pStep != pEnd; pStep++) {
        CopyReversed<TNumber>(pTo + ToOffset<bToStream>(*pStep),
                              pFrom + FromOffset<bToStream>(*pStep));
    }
}

template <bool bToStream>
inline void CFieldDescriptor::RunSteps(char *pTo, const char *pFrom) const {
    const TFieldCopyStep *pGroupEnd[STEP_GROUPS];
    for (int g = 0; g < STEP_GROUPS; g++) {
        pGroupEnd[g] = m_steps + m_nGroupEnd[g];
    }
    for (const TFieldCopyStep *pStep = m_steps; pStep != pGroupEnd[STEP_COPY]; pStep++) {
        std::memcpy(pTo + ToOffset<bToStream>(*pStep), pFrom + FromOffset<bToStream>(*pStep),
                    pStep->nSize);
    }
    // Each group begins where the one before it ends; an empty group has equal bounds and its loop
    // does not run.
    ReverseSteps<uint16_t, bToStream>(pGroupEnd[STEP_COPY], pGroupEnd[STEP_REVERSE2], pTo, pFrom);
    ReverseSteps<uint32_t, bToStream>(pGroupEnd[STEP_REVERSE2], pGroupEnd[STEP_REVERSE4], pTo,
                                      pFrom);
    ReverseSteps<uint64_t, bToStream>(pGroupEnd[STEP_REVERSE4], pGroupEnd[STEP_REVERSE8], pTo,
                                      pFrom);
}

void CFieldDescriptor::StructToStream(const void *pStruct, void *pStream) const {
    RunSteps<true>(static_cast<char *>(pStream), static_cast<const char *>(pStruct));
}

// The empty value of a member that the field data does not carry: doubles
// hold the "no value" mark, since 0.0 is a price; everything else is zero.
static void ClearMember(const TFieldMember &member, char *pTo) {
    if (member.nType == FT_REAL8) {
        const double dNoValue = DBL_MAX;
        std::memcpy(pTo, &dNoValue, sizeof(dNoValue));
    } else {
        std::memset(pTo, 0, member.nSize);
    }
}

void CFieldDescriptor::StreamToStruct(void *pStruct, const void *pStream, int nStreamLength) const {
    const char *pFrom = static_cast<const char *>(pStream);
    char *pTo = static_cast<char *>(pStruct);
    // The steps never read past m_nStreamSize, so longer data can take this path as well.
    if (nStreamLength >= m_nStreamSize) {
        RunSteps<false>(pTo, pFrom);
    } else {
        DecodeShortFrame(pTo, pFrom, nStreamLength);
    }
    // The front may fill a text member to its last byte; the application
    // reads it as zero-terminated text.
    // (Bounds in locals: a char store may alias this descriptor's members,
    // which would reload them on every turn.)
    for (const int *p = m_nTextEnds, *pEnd = m_nTextEnds + m_nTextCount; p != pEnd; p++) {
        pTo[*p] = '\0';
    }
}

// A short frame: only the members wholly inside it are decoded. Kept out of
// StreamToStruct so that the full frame, the usual case, runs the copy program
// inline without the registers and stack this walk needs.
void CFieldDescriptor::DecodeShortFrame(char *pTo, const char *pFrom, int nStreamLength) const {
    for (int i = 0; i < m_nMemberCount; i++) {
        const TFieldMember &member = m_members[i];
        // With member sizes 2, 8 and 11 and a length of 12, the first two end at 2 and 10 and are
        // decoded; the third would end at 21, so it is cleared instead of being read in part.
        if (member.nStreamOffset + member.nSize <= nStreamLength) {
            ConvertMember(member.nType, member.nSize, pTo + member.nStructOffset,
                          pFrom + member.nStreamOffset);
        } else {
            ClearMember(member, pTo + member.nStructOffset);
        }
    }
}

// Touches member bytes only; padding between members keeps whatever it held.
void CFieldDescriptor::ClearStruct(void *pStruct) const {
    char *pTo = static_cast<char *>(pStruct);
    for (int i = 0; i < m_nMemberCount; i++) {
        ClearMember(m_members[i], pTo + m_members[i].nStructOffset);
    }
}

// Collects ordinary bytes into runs and writes each run at once, breaking it only at a control
// byte: ab, a line feed and cd come out as ab\x0Acd.
void PrintLogText(const char *pText, size_t nMaxLength, FILE *pFile) {
    // The search is bounded by nMaxLength, so a text that fills its member without a NUL is not
    // read beyond it.
    const void *pNul = std::memchr(pText, '\0', nMaxLength);
    const char *pEnd = pNul != nullptr ? static_cast<const char *>(pNul) : pText + nMaxLength;
    const char *pRun = pText;  // the start of the bytes not yet written
    for (const char *p = pText; p != pEnd; p++) {
        // As a signed char, a byte from 0x80 up would compare below 0x20 and be escaped, which
        // would break up multi-byte characters.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != 0x7F) {
            continue;
        }
        std::fwrite(pRun, 1, p - pRun, pFile);
        std::fprintf(pFile, "\\x%02X", c);
        pRun = p + 1;
    }
    std::fwrite(pRun, 1, pEnd - pRun, pFile);
}

static void PrintMemberValue(const TFieldMember &member, const char *pValue, FILE *pFile) {
    // Tested before the type, so a secret's value is not even read and its length does not show.
    if (member.bSecret) {
        std::fputs("***", pFile);
        return;
    }
    switch (member.nType) {
        case FT_STRING:
            if (member.nSize == 1) {
                const unsigned char c = static_cast<unsigned char>(*pValue);
                // Outside printable ASCII, which includes an unset zero byte, the value is left
                // empty.
                if (c >= 0x20 && c < 0x7F) {
                    std::fputc(c, pFile);
                }
            } else {
                PrintLogText(pValue, member.nSize, pFile);
            }
            break;
        case FT_WORD: {
            uint16_t v;
            std::memcpy(&v, pValue, sizeof(v));
            std::fprintf(pFile, "%d", v);
            break;
        }
        case FT_DWORD: {
            uint32_t v;
            std::memcpy(&v, pValue, sizeof(v));
            std::fprintf(pFile, "%u", v);
            break;
        }
        case FT_REAL4: {
            float v;
            std::memcpy(&v, pValue, sizeof(v));
            std::fprintf(pFile, "%f", v);
            break;
        }
        case FT_REAL8: {
            double v;
            std::memcpy(&v, pValue, sizeof(v));
            // The "no value" mark is left out; printed, it would be a number of over 300 digits.
            if (v != DBL_MAX) {
                std::fprintf(pFile, "%lf,", v);
            }
            break;
        }
        case FT_QWORD: {
            int32_t v;  // its first four bytes, as a 32-bit long reads them
            std::memcpy(&v, pValue, sizeof(v));
            std::fprintf(pFile, "%ld", static_cast<long>(v));
            break;
        }
        default:
            break;
    }
}

void PrintField(const void *pStruct, const CFieldDescriptor *pDescriptor, FILE *pFile) {
    const char *pRecord = static_cast<const char *>(pStruct);
    std::fprintf(pFile, "[%s,", pDescriptor->GetFieldName());
    const int nCount = pDescriptor->GetMemberCount();
    for (int i = 0; i < nCount; i++) {
        const TFieldMember &member = pDescriptor->GetMember(i);
        std::fprintf(pFile, "%s,", member.szName);
        PrintMemberValue(member, pRecord + member.nStructOffset, pFile);
        if (i + 1 < nCount) {
            std::fputc(',', pFile);
        }
    }
    std::fputc(']', pFile);
}
