#include "ovixuserapi/userflow.h"

#include <climits>
#include <cstdlib>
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

// One number of the saved line: blanks, a sign and digits, as "%d" reads
// them, but a number outside int is refused rather than overflowed. The
// position after it, or null.
static const char *ParseNumber(const char *pszText, int *pValue) {
    char *pEnd = nullptr;
    const long long nValue = std::strtoll(pszText, &pEnd, 10);
    if (pEnd == pszText || nValue < INT_MIN || nValue > INT_MAX) {
        return nullptr;
    }
    *pValue = static_cast<int>(nValue);
    return pEnd;
}

// The phase and the count at the start of the file, "%d,%d" as the line is
// saved; false when they are not there or do not fit an int.
static bool ReadCountLine(FILE *pFile, int *pPhaseNo, int *pCount) {
    char szLine[64];
    const size_t nRead = std::fread(szLine, 1, sizeof(szLine) - 1, pFile);
    szLine[nRead] = '\0';
    const char *p = ParseNumber(szLine, pPhaseNo);
    if (p == nullptr || *p != ',') {
        return false;
    }
    return ParseNumber(p + 1, pCount) != nullptr;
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
    const int nId = m_nCount++;
    if (!SaveNextCount()) {
        Save();
    }
    return nId;
}

// Writes nValue in the nWidth bytes at p, right-aligned and blank-padded, as
// "%*d" does for a value of at most nWidth digits.
static void FormatRightAligned(char *p, int nWidth, unsigned int nValue) {
    int i = nWidth;
    do {
        p[--i] = static_cast<char>('0' + nValue % 10);
        nValue /= 10;
    } while (nValue != 0 && i > 0);
    while (i > 0) {
        p[--i] = ' ';
    }
}

// The line "%5d,%10d\n" of the phase and the count into szLine (room for the
// widest, "-2147483648" as the count); its length. Formatted by hand: a
// replay saves it for every package received.
static int FormatCountLine(char (&szLine)[32], uint16_t wPhaseNo, int nCount) {
    if (nCount < 0) {
        return std::snprintf(szLine, sizeof(szLine), "%5d,%10d\n", static_cast<int>(wPhaseNo),
                             nCount);
    }
    FormatRightAligned(szLine, 5, wPhaseNo);
    szLine[5] = ',';
    FormatRightAligned(szLine + 6, 10, static_cast<unsigned int>(nCount));
    szLine[16] = '\n';
    szLine[17] = '\0';
    return 17;
}

const int COUNT_FIRST_DIGIT = 6;
const int COUNT_LAST_DIGIT = 15;

// Adds one to the count of a line "%5d,%10d\n" whose count is at least 0, in
// place: the position of the leftmost digit that changed, or -1 (the line
// unchanged) when the sum needs an eleventh digit.
static int IncrementCountLine(char *pszLine) {
    int i = COUNT_LAST_DIGIT;
    while (i >= COUNT_FIRST_DIGIT && pszLine[i] == '9') {
        i--;
    }
    if (i < COUNT_FIRST_DIGIT) {
        return -1;
    }
    pszLine[i] = pszLine[i] == ' ' ? '1' : static_cast<char>(pszLine[i] + 1);
    for (int j = i + 1; j <= COUNT_LAST_DIGIT; j++) {
        pszLine[j] = '0';
    }
    return i;
}

bool CUserFlow::SaveNextCount() {
    // The saved line is the one of the count before this one (every change
    // of phase or count saves), and it has the fixed length while the count
    // before was at least 0.
    if (m_pMapped == nullptr || m_nCount <= 0) {
        return false;
    }
    const int nChanged = IncrementCountLine(m_szLine);
    if (nChanged < 0) {
        return false;
    }
    // The file holds the line before the increment. Nine counts in ten
    // change the last digit alone: that one byte is stored (a copy of the
    // line would read it back just after the byte was written, which the
    // processor serves slowly). With a carry the whole line is stored at
    // once, as Save does, so that a crash leaves the line of the count before
    // or after it, never digits of both.
    if (nChanged == COUNT_LAST_DIGIT) {
        m_pMapped[COUNT_LAST_DIGIT] = m_szLine[COUNT_LAST_DIGIT];
    } else {
        std::memcpy(m_pMapped, m_szLine, LINE_LENGTH);
    }
    return true;
}

bool CUserFlow::Save() {
    const int nLength = FormatCountLine(m_szLine, m_wPhaseNo, m_nCount);
    if (m_pMapped != nullptr && nLength == LINE_LENGTH) {
        std::memcpy(m_pMapped, m_szLine, LINE_LENGTH);
        return true;
    }
    // The positioned write lays down the same bytes a stream write from the
    // start would; once the file holds a full line, its head can be mapped
    // without growing the file.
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
