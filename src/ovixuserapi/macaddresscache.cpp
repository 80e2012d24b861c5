#include "ovixuserapi/macaddresscache.h"

#include "platform/ossocket.h"

CMacAddressCache::CMacAddressCache() : m_lookup(OsGetMacAddress) {}

std::string CMacAddressCache::LookUp(const char *pszLocalAddress) const {
    unsigned int nAddress = 0;
    char szMac[32];
    if (!OsParseIpv4(pszLocalAddress, &nAddress) || m_lookup(nAddress, szMac, sizeof(szMac)) <= 0) {
        return std::string();
    }
    return szMac;
}

std::string CMacAddressCache::Refresh(const char *pszLocalAddress) {
    const std::string mac = LookUp(pszLocalAddress);
    CMutexGuard guard(m_lock);
    m_address = pszLocalAddress;
    m_mac = mac;
    return mac;
}

std::string CMacAddressCache::Get(const char *pszLocalAddress) {
    {
        CMutexGuard guard(m_lock);
        if (m_address == pszLocalAddress) {
            return m_mac;
        }
    }
    return Refresh(pszLocalAddress);
}
