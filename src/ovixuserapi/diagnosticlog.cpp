#include "ovixuserapi/diagnosticlog.h"

#include <string>

#include "OvixFtdcReasons.h"
#include "event/clocksource.h"
#include "platform/osfile.h"
#include "utility/logtime.h"

CDiagnosticLog::~CDiagnosticLog() {
    if (m_pFile != nullptr) {
        std::fclose(m_pFile);
    }
}

int CDiagnosticLog::Open(const char *pszFileName) {
    // Opened before the lock is taken: an open that waits (a FIFO without a
    // reader) holds up no attempt's line, nor the attempt.
    FILE *pNew = pszFileName != nullptr ? OsOpenFile(pszFileName, "ab") : nullptr;
    FILE *pOld = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        pOld = m_pFile;
        m_pFile = pNew;
    }
    if (pOld != nullptr) {
        std::fclose(pOld);
    }
    return pNew != nullptr ? 0 : -1;
}

void CDiagnosticLog::Write(const char *pszAddress, const char *pszText) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_pFile == nullptr) {
        return;
    }
    char szTime[LOG_TIME_TEXT_SIZE];
    FormatLogTime(m_pClockSource->GetWallClockSeconds(), szTime);
    std::fprintf(m_pFile, "%s,%s,%s\n", szTime, pszAddress, pszText);
    std::fflush(m_pFile);
}

void CDiagnosticLog::WriteAttempt(const char *pszAddress, const char *pszFailure) {
    if (pszFailure == nullptr) {
        // The inner scope releases the lock before Write takes it again, as one thread must not
        // lock a std::mutex twice. A failed attempt leaves the stored address alone.
        std::lock_guard<std::mutex> guard(m_lock);
        m_lastConnected = pszAddress;
    }
    Write(pszAddress, pszFailure == nullptr
                          ? "connected"
                          : (std::string("not connected: ") + pszFailure).c_str());
}

std::string CDiagnosticLog::LastConnected() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lastConnected;
}

void CDiagnosticLog::WriteNameServerLine(const char *pszLine, const char *pszFault) {
    static const size_t MAX_SHOWN = 200;
    std::string line;
    for (size_t i = 0; pszLine[i] != '\0' && i < MAX_SHOWN; i++) {
        const unsigned char c = static_cast<unsigned char>(pszLine[i]);
        char szByte[8];
        // A line feed becomes the four characters \x0A, so outside text cannot split the record;
        // bytes from 0x80 up pass unchanged.
        std::snprintf(szByte, sizeof(szByte), c < 0x20 || c == 0x7F ? "\\x%02X" : "%c", c);
        line += szByte;
    }
    std::string text = pszFault == nullptr
                           ? "name server gave the front " + line
                           : "name server line skipped (" + std::string(pszFault) + "): " + line;
    Write(LastConnected().c_str(), text.c_str());
}

void CDiagnosticLog::WriteLoss(int nReason) {
    char szText[160];
    std::snprintf(szText, sizeof(szText), "connection lost: 0x%x, %s",
                  static_cast<unsigned int>(nReason), OvixReasonText(nReason));
    Write(LastConnected().c_str(), szText);
}
