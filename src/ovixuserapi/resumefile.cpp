/*
 * Keeps a trading day and a data centre id in memory and mirrors them in a one-line text file. The
 * constructor parses the file and either publishes what it holds or falls back to an empty day and
 * id 0 and rewrites it. Update checks a new day, then publishes and saves the pair under the lock,
 * while the getters read atomics without locking. Publishing comes before saving because Save
 * writes what the getters return.
 */
#include "ovixuserapi/resumefile.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "datastruct/csvparser.h"
#include "utility/convertpath.h"

namespace {

// A decimal field as strtol reads it, kept inside the range of int.
int ParseDecimal(const char *pszText) {
    // Text without a leading number gives 0, and whatever follows the digits is ignored, such as
    // the line feed after the id.
    const long nValue = std::strtol(pszText, nullptr, 10);
    if (nValue > INT_MAX) {
        return INT_MAX;
    }
    if (nValue < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(nValue);
}

}  // namespace

CResumeFile::CResumeFile(const std::string &path)
    : m_path(path), m_szTradingDays(), m_pszTradingDay(m_szTradingDays[0]), m_nDataCenterID(0) {
    char szContent[MAX_READ + 1];
    size_t nRead = 0;
    FILE *pFile = OpenConvertedFile(m_path.c_str(), "rb");
    if (pFile != nullptr) {
        nRead = std::fread(szContent, 1, MAX_READ, pFile);
        std::fclose(pFile);
    }
    szContent[nRead] = '\0';

    bool bGood = false;
    if (pFile != nullptr) {
        CCsvParser parser(szContent);
        int nVersion = 0;
        char szDay[MAX_TRADING_DAY_LENGTH + 1] = "";
        bool bDayStorable = false;
        int nDataCenterID = 0;
        int nFields = 0;
        // "1,20240102,7" gives version 1, that day and id 7; a fourth field is not read but raises
        // nFields to 4, which fails the test below.
        for (const char *pszField = parser.GetNextField(); pszField != nullptr;
             pszField = parser.GetNextField()) {
            nFields++;
            if (nFields == 1) {
                nVersion = ParseDecimal(pszField);
            } else if (nFields == 2) {
                bDayStorable = CutStorableDay(pszField, szDay);
            } else if (nFields == 3) {
                nDataCenterID = ParseDecimal(pszField);
            }
        }
        // A day the file could not give back as it is (a quoted comma) is
        // no good either: the next save would not read back.
        bGood = nFields == 3 && nVersion == VERSION && bDayStorable;
        if (bGood) {
            Publish(szDay, nDataCenterID);
        }
    }
    if (!bGood) {
        Publish("", 0);
        Save();
    }
}

bool CResumeFile::Update(const char *pszTradingDay, int nDataCenterID) {
    char szDay[MAX_TRADING_DAY_LENGTH + 1];
    if (!CutStorableDay(pszTradingDay != nullptr ? pszTradingDay : "", szDay)) {
        return false;
    }
    CMutexGuard guard(m_lock);
    if (std::strcmp(szDay, GetTradingDay()) == 0 && nDataCenterID == GetDataCenterID()) {
        return true;
    }
    Publish(szDay, nDataCenterID);
    Save();
    return true;
}

bool CResumeFile::CutStorableDay(const char *pszTradingDay,
                                 char (&szDay)[MAX_TRADING_DAY_LENGTH + 1]) {
    int nLength = 0;
    // Only the first eight characters are tested: "20240102,x" is cut to 20240102 and accepted,
    // while "2024," is refused.
    for (; nLength < MAX_TRADING_DAY_LENGTH && pszTradingDay[nLength] != '\0'; nLength++) {
        const char ch = pszTradingDay[nLength];
        if (ch == ',' || ch == '"' || ch == '\r' || ch == '\n') {
            return false;
        }
        szDay[nLength] = ch;
    }
    szDay[nLength] = '\0';
    return true;
}

// Callers pass at most eight characters, which the copy relies on. The text is complete before the
// release store, so a thread that loads the new pointer sees all of it.
void CResumeFile::Publish(const char *pszTradingDay, int nDataCenterID) {
    const char *pszCurrent = GetTradingDay();
    char *pszOther = pszCurrent == m_szTradingDays[0] ? m_szTradingDays[1] : m_szTradingDays[0];
    if (std::strcmp(pszCurrent, pszTradingDay) != 0) {
        if (std::strcmp(pszOther, pszTradingDay) != 0) {
            std::strcpy(pszOther, pszTradingDay);
        }
        m_pszTradingDay.store(pszOther, std::memory_order_release);
    }
    m_nDataCenterID.store(nDataCenterID, std::memory_order_release);
}

bool CResumeFile::Save() const {
    FILE *pFile = OpenConvertedFile(m_path.c_str(), "wb");
    if (pFile == nullptr) {
        return false;
    }
    const bool bWritten =
        std::fprintf(pFile, "%d,%s,%d\n", VERSION, GetTradingDay(), GetDataCenterID()) > 0;
    // Closing comes first so that it happens even when the print failed, and its result counts
    // because buffered text may be written only then.
    return std::fclose(pFile) == 0 && bWritten;
}
