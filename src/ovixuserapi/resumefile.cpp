#include "ovixuserapi/resumefile.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "datastruct/csvparser.h"
#include "utility/convertpath.h"

namespace {

// A decimal field as strtol reads it, kept inside the range of int.
int ParseDecimal(const char *pszText) {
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
    : m_path(path), m_pszTradingDay(nullptr), m_nDataCenterID(0) {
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
        std::string tradingDay;
        int nDataCenterID = 0;
        int nFields = 0;
        for (const char *pszField = parser.GetNextField(); pszField != nullptr;
             pszField = parser.GetNextField()) {
            nFields++;
            if (nFields == 1) {
                nVersion = ParseDecimal(pszField);
            } else if (nFields == 2) {
                tradingDay = pszField;
            } else if (nFields == 3) {
                nDataCenterID = ParseDecimal(pszField);
            }
        }
        bGood = nFields == 3 && nVersion == VERSION;
        if (bGood) {
            Publish(tradingDay.c_str(), nDataCenterID);
        }
    }
    if (!bGood) {
        Publish("", 0);
        Save();
    }
}

void CResumeFile::Update(const char *pszTradingDay, int nDataCenterID) {
    CMutexGuard guard(m_lock);
    Publish(pszTradingDay != nullptr ? pszTradingDay : "", nDataCenterID);
    Save();
}

void CResumeFile::Publish(const char *pszTradingDay, int nDataCenterID) {
    size_t nLength = 0;
    while (nLength < MAX_TRADING_DAY_LENGTH && pszTradingDay[nLength] != '\0') {
        nLength++;
    }
    const auto it = m_tradingDays.emplace(pszTradingDay, nLength).first;
    m_pszTradingDay.store(it->c_str(), std::memory_order_release);
    m_nDataCenterID.store(nDataCenterID, std::memory_order_release);
}

bool CResumeFile::Save() const {
    FILE *pFile = OpenConvertedFile(m_path.c_str(), "wb");
    if (pFile == nullptr) {
        return false;
    }
    const bool bWritten =
        std::fprintf(pFile, "%d,%s,%d\n", VERSION, GetTradingDay(), GetDataCenterID()) > 0;
    return std::fclose(pFile) == 0 && bWritten;
}
