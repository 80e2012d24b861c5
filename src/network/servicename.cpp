/*
 * Cuts an address into kind, host, port and rest by writing terminators into a working copy and
 * remembering offsets. CheckConnectLocation walks the same layout without changing it and returns
 * a reason instead of failing, asking the factory chain about the kind and the IPv4 parser or
 * IsHostName about the host. It is stricter on the port than the constructor, whose ParsePort
 * accepts blanks, a sign and trailing text.
 */
#include "network/servicename.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "network/networkfactory.h"
#include "platform/ossocket.h"
#include "utility/fatalerror.h"

// The port text read the way atoi reads it: blanks, an optional sign, then
// leading digits; 0 when there are none. Saturates instead of overflowing.
static int ParsePort(const char *pszText) {
    while (*pszText == ' ' || (*pszText >= '\t' && *pszText <= '\r')) {
        pszText++;
    }
    bool bNegative = false;
    if (*pszText == '+' || *pszText == '-') {
        bNegative = *pszText == '-';
        pszText++;
    }
    long long nValue = 0;
    for (; *pszText >= '0' && *pszText <= '9'; pszText++) {
        // Past INT_MAX further digits are consumed but not added. The largest value reached is
        // 2147483647 * 10 + 9 = 21474836479, which fits a long long.
        if (nValue <= INT_MAX) {
            nValue = nValue * 10 + (*pszText - '0');
        }
    }
    if (bNegative) {
        nValue = -nValue;
    }
    if (nValue > INT_MAX) {
        return INT_MAX;
    }
    if (nValue < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(nValue);
}

CServiceName::CServiceName(const char *pszLocation) {
    if (pszLocation == nullptr || *pszLocation == '\0') {
        DESIGN_ERROR("empty location for service name");
    }
    m_location = pszLocation;
    // The extra character is the terminator, so offset nEnd is an empty string that absent parts
    // can point to.
    m_working.assign(pszLocation, pszLocation + m_location.size() + 1);
    const size_t nEnd = m_location.size();  // offset of the final terminator
    m_nChannel = 0;
    m_nHost = nEnd;
    m_nRest = nEnd;
    m_nPort = 0;

    char *pszWorking = m_working.data();
    char *pColon = std::strchr(pszWorking, ':');
    if (pColon == nullptr) {
        return;  // a channel kind alone
    }
    *pColon = '\0';
    // For "tcp:" the first test already meets the terminator, so pColon[2] is not read beyond the
    // text.
    if (pColon[1] != '/' || pColon[2] != '/') {
        RUNTIME_ERROR("Invalid location");
    }
    char *pHost = pColon + 3;
    m_nHost = static_cast<size_t>(pHost - pszWorking);

    char *pScan = pHost + std::strcspn(pHost, ":/");
    const char *pszPort = pszWorking + nEnd;  // empty
    if (*pScan == ':') {
        *pScan = '\0';
        pszPort = pScan + 1;
        pScan = pScan + 1 + std::strcspn(pScan + 1, "/");
    }
    if (*pScan == '/') {
        *pScan = '\0';
        m_nRest = static_cast<size_t>(pScan + 1 - pszWorking);
    }

    m_nPort = ParsePort(pszPort);
    if (m_nPort == 0) {
        std::printf("Invalid port！ ServiceName string: %s\n", pszLocation);
    }
}

const char *CServiceName::CheckConnectLocation(const char *pszLocation) {
    if (pszLocation == nullptr || *pszLocation == '\0') {
        return "the address is empty";
    }
    const char *pszSeparator = std::strstr(pszLocation, "://");
    if (pszSeparator == nullptr || pszSeparator == pszLocation ||
        std::strchr(pszLocation, ':') != pszSeparator) {
        return "no channel kind followed by \"://\"";
    }
    if (!CNetworkFactory::GetInstance()->KnowsChannel(
            std::string(pszLocation, pszSeparator).c_str())) {
        return "unknown channel kind";
    }
    const char *pszHost = pszSeparator + 3;
    const size_t nHostLength = std::strcspn(pszHost, ":/");
    unsigned int nAddress = 0;
    if (!OsParseIpv4(std::string(pszHost, nHostLength).c_str(), &nAddress) &&
        !IsHostName(std::string(pszHost, nHostLength).c_str())) {
        return "the host is neither a dotted-decimal IPv4 address nor a host name";
    }
    if (pszHost[nHostLength] != ':' || pszHost[nHostLength + 1] == '\0' ||
        pszHost[nHostLength + 1] == '/') {
        return "no port";
    }
    long nPort = 0;
    for (const char *p = pszHost + nHostLength + 1; *p != '\0' && *p != '/'; p++) {
        if (*p < '0' || *p > '9') {
            return "the port is not a number";
        }
        // Stops growing once out of range, so a long run of digits ends at 655359 at most and
        // cannot overflow.
        if (nPort <= 65535) {
            nPort = nPort * 10 + (*p - '0');
        }
    }
    if (nPort < 1 || nPort > 65535) {
        return "the port is out of range (1 to 65535)";
    }
    return nullptr;
}

bool CServiceName::IsHostName(const char *pszHost) {
    const size_t nLength = std::strlen(pszHost);
    if (nLength == 0 || nLength > 253) {
        return false;
    }
    size_t nLabel = 0;
    size_t nLastLabel = 0;  // where the last label starts
    for (size_t i = 0; i < nLength; i++) {
        const char c = pszHost[i];
        if (c == '.') {
            // Refuses an empty label and one ending in a hyphen; testing nLabel first keeps i - 1
            // from going below zero.
            if (nLabel == 0 || pszHost[i - 1] == '-') {
                return false;
            }
            nLabel = 0;
            nLastLabel = i + 1;
            continue;
        }
        const bool bAlpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!bAlpha && !(c >= '0' && c <= '9') && !(c == '-' && nLabel > 0)) {
            return false;
        }
        if (++nLabel > 63) {
            return false;
        }
    }
    const char cFirst = pszHost[nLastLabel];
    // A trailing dot leaves nLabel at 0, so "host." is refused.
    return nLabel > 0 && pszHost[nLength - 1] != '-' &&
           ((cFirst >= 'a' && cFirst <= 'z') || (cFirst >= 'A' && cFirst <= 'Z'));
}
