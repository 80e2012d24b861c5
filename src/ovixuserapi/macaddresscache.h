// The MAC address that a login reports for the connection's local address.
// Finding it asks the system for every interface (a dozen system calls), so
// the connect thread finds it for each new connection, and the worker's
// login takes it from here instead of looking it up between the request and
// the package leaving. Any thread.
#pragma once

#include <functional>
#include <string>

#include "event/mutex.h"

class CMacAddressCache {
public:
    // Finds the MAC text of an IPv4 address into pszText: its length, or 0
    // or less when there is none.
    typedef std::function<int(unsigned int nAddress, char *pszText, int nSize)> Lookup;

    CMacAddressCache();
    explicit CMacAddressCache(Lookup lookup) : m_lookup(std::move(lookup)) {}

    // Looks the address up now (on the connect thread, for a new
    // connection); its MAC text.
    std::string Refresh(const char *pszLocalAddress);
    // The MAC text of the address, empty when it has none; looked up only
    // when the last look was for another address.
    std::string Get(const char *pszLocalAddress);

private:
    std::string LookUp(const char *pszLocalAddress) const;

    Lookup m_lookup;
    CMutex m_lock;
    std::string m_address;  // under the lock: the last address looked up
    std::string m_mac;      // under the lock: its MAC text
};
