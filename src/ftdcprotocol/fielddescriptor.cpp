#include "ftdcprotocol/fielddescriptor.h"

#include <cfloat>
#include <cstdint>
#include <cstring>

#include "utility/bigendian.h"
#include "utility/fatalerror.h"

static bool IsSecretMember(const char *pszName) {
    return std::strcmp(pszName, "Password") == 0 || std::strcmp(pszName, "OldPassword") == 0 ||
           std::strcmp(pszName, "NewPassword") == 0;
}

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
    : m_wFid(wFid), m_nStructSize(nStructSize), m_nStreamSize(0), m_nMemberCount(0) {
    if (std::strlen(pszFieldName) >= sizeof(m_szFieldName) ||
        std::strlen(pszDescription) >= sizeof(m_szDescription)) {
        DESIGN_ERROR("field name or description too long");
    }
    std::strcpy(m_szFieldName, pszFieldName);
    std::strcpy(m_szDescription, pszDescription);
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
    if (nStructOffset < 0 || nStructOffset + nSize > m_nStructSize) {
        DESIGN_ERROR("member lies outside its record");
    }
    TFieldMember &member = m_members[m_nMemberCount++];
    member.nType = nType;
    member.nStructOffset = nStructOffset;
    member.nStreamOffset = m_nStreamSize;
    member.nSize = nSize;
    std::strcpy(member.szName, pszName);
    member.bSecret = IsSecretMember(pszName);
    m_nStreamSize += nSize;
}

// Copies one member from one form to the other; numbers have their byte order
// reversed, which is the same operation in both directions.
template <class TNumber>
static inline void CopyReversed(char *pTo, const char *pFrom) {
    TNumber v;
    std::memcpy(&v, pFrom, sizeof(v));
    StoreBigEndian(pTo, v);
}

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

void CFieldDescriptor::StructToStream(const void *pStruct, void *pStream) const {
    const char *pFrom = static_cast<const char *>(pStruct);
    char *pTo = static_cast<char *>(pStream);
    for (int i = 0; i < m_nMemberCount; i++) {
        const TFieldMember &member = m_members[i];
        ConvertMember(member.nType, member.nSize, pTo + member.nStreamOffset,
                      pFrom + member.nStructOffset);
    }
}

void CFieldDescriptor::StreamToStruct(void *pStruct, const void *pStream, int nStreamLength) const {
    const char *pFrom = static_cast<const char *>(pStream);
    char *pTo = static_cast<char *>(pStruct);
    for (int i = 0; i < m_nMemberCount; i++) {
        const TFieldMember &member = m_members[i];
        if (member.nStreamOffset + member.nSize <= nStreamLength) {
            ConvertMember(member.nType, member.nSize, pTo + member.nStructOffset,
                          pFrom + member.nStreamOffset);
        } else {
            std::memset(pTo + member.nStructOffset, 0, member.nSize);
        }
    }
}

static void PrintMemberValue(const TFieldMember &member, const char *pValue, FILE *pFile) {
    if (member.bSecret) {
        std::fputs("***", pFile);
        return;
    }
    switch (member.nType) {
        case FT_STRING:
            if (member.nSize == 1) {
                const unsigned char c = static_cast<unsigned char>(*pValue);
                if (c >= 0x20 && c < 0x7F) {
                    std::fputc(c, pFile);
                }
            } else {
                const void *pNul = std::memchr(pValue, '\0', member.nSize);
                const size_t nLength =
                    pNul != nullptr ? static_cast<const char *>(pNul) - pValue : member.nSize;
                std::fwrite(pValue, 1, nLength, pFile);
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
