#include "ovixuserapi/userflow.h"

#include <climits>
#include <cstring>
#include <string>

#include "platform/osfile.h"
#include "utility/convertpath.h"
#include "utility/fatalerror.h"

void CUserFlow::CFileCloser::operator()(FILE *pFile) const {
    std::fclose(pFile);
}

void CUserFlow::CMappingReleaser::operator()(OsFileMapping *pMapping) const {
    OsUnmapFile(pMapping);
}

// The phase and the count at the start of the file; false when they are not
// there or do not fit an int.
static bool ReadCountLine(FILE *pFile, int *pPhaseNo, int *pCount) {
    char szLine[64];
    const size_t nRead = std::fread(szLine, 1, sizeof(szLine) - 1, pFile);
    szLine[nRead] = '\0';
    return ParseCountLine(szLine, pPhaseNo, pCount);
}

CUserFlow::CUserFlow(const char *pszName, const char *pszFlowPath, bool bReuse)
    : m_pMapped(nullptr), m_szLine(), m_bMappingTried(false), m_nCount(0), m_wPhaseNo(0) {
    if (pszFlowPath == nullptr) {
        DESIGN_ERROR("pszPath != NULL");
    }
    std::string path(pszFlowPath);
    path += pszName != nullptr ? pszName : "";
    path += ".con";
    FILE *pFile = OpenConvertedFile(path.c_str(), "r+b");
    if (pFile == nullptr) {
        pFile = OpenConvertedFile(path.c_str(), "w+b");
    }
    if (pFile == nullptr) {
        RUNTIME_ERROR("can not open CFlow file");
    }
    m_pFile.reset(pFile);

    int nPhaseNo = 0;
    int nCount = 0;
    if (bReuse && ReadCountLine(pFile, &nPhaseNo, &nCount)) {
        m_wPhaseNo = static_cast<uint16_t>(nPhaseNo);
        m_nCount = nCount;
    } else if (!Save()) {
        RUNTIME_ERROR("can not init CFlow file");
    }
}

CUserFlow::~CUserFlow() = default;

int CUserFlow::Get(int, void *, int) {
    DESIGN_ERROR("Can't use this function - CUserFlow::Get");
}

void CUserFlow::SetCommPhaseNo(uint16_t wPhaseNo) {
    if (wPhaseNo == m_wPhaseNo) {
        return;
    }
    m_wPhaseNo = wPhaseNo;
    m_nCount = 0;
    Save();
}

bool CUserFlow::Truncate(int nCount) {
    m_nCount = nCount;
    Save();
    return true;
}

int CUserFlow::Append(const void *, int) {
    // The receive path takes no package past the largest count either.
    if (m_nCount == INT_MAX) {
        return -1;
    }
    const int nId = m_nCount++;
    if (!SaveNextCount()) {
        Save();
    }
    return nId;
}

// Stores the eight bytes at pSource into the aligned word at pTarget in one
// instruction, on 32-bit targets too (where a copy takes four-byte stores).
static void StoreWord(char *pTarget, const char *pSource) {
    static_assert(__atomic_always_lock_free(sizeof(uint64_t), 0),
                  "an eight-byte word is stored in one instruction");
    uint64_t nWord;
    std::memcpy(&nWord, pSource, sizeof(nWord));
    __atomic_store_n(reinterpret_cast<uint64_t *>(pTarget), nWord, __ATOMIC_RELAXED);
}

bool CUserFlow::SaveNextCount() {
    // The saved line is the one of the count before this one (every change
    // of phase or count saves), and it has the fixed length while the count
    // before was at least 0.
    if (m_pMapped == nullptr || m_nCount <= 0) {
        return false;
    }
    const CCountLineChange change = IncrementCountLine(m_szLine);
    if (change.bWriteCall) {
        return false;
    }
    // The mapping starts on a page, so the word is aligned in memory too.
    if (change.nLength == 1) {
        m_pMapped[change.nOffset] = m_szLine[change.nOffset];
    } else {
        StoreWord(m_pMapped + change.nOffset, m_szLine + change.nOffset);
    }
    return true;
}

bool CUserFlow::Save() {
    const int nLength = FormatCountLine(m_szLine, m_wPhaseNo, m_nCount);
    // One write call whether or not the head of the file is mapped: a copy
    // into the mapping would take several stores, and a kill between them
    // would leave digits of two counts.
    const bool bWritten = OsWriteFileAt(m_pFile.get(), 0, m_szLine, nLength);
    if (bWritten && !m_bMappingTried && nLength >= LINE_LENGTH) {
        m_bMappingTried = true;
        m_pMapping.reset(OsMapFile(m_pFile.get(), LINE_LENGTH));
        if (m_pMapping != nullptr) {
            m_pMapped = OsMappingData(m_pMapping.get());
        }
    }
    return bWritten;
}
