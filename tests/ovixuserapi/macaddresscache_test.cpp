#include "ovixuserapi/macaddresscache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "platform/ossocket.h"

namespace {

// A lookup that answers for 10.0.0.1 only and counts what it was asked.
struct TCountingLookup {
    std::vector<unsigned int> asked;
    CMacAddressCache::Lookup Make() {
        return [this](unsigned int nAddress, char *pszText, int nSize) {
            asked.push_back(nAddress);
            unsigned int nKnown = 0;
            OsParseIpv4("10.0.0.1", &nKnown);
            return nAddress == nKnown ? std::snprintf(pszText, static_cast<size_t>(nSize), "%s",
                                                      "02-00-00-00-00-01")
                                      : -1;
        };
    }
};

}  // namespace

// The connect thread's look-up is what the login takes: the login asks the
// system again only for an address that was not the last one looked up, and
// an address without a MAC address gives an empty text.
TEST(MacAddressCache, TheLoginTakesTheConnectThreadsLookUp) {
    TCountingLookup lookup;
    CMacAddressCache cache(lookup.Make());
    EXPECT_EQ("02-00-00-00-00-01", cache.Refresh("10.0.0.1"));
    EXPECT_EQ(1u, lookup.asked.size());
    EXPECT_EQ("02-00-00-00-00-01", cache.Get("10.0.0.1"));
    EXPECT_EQ("02-00-00-00-00-01", cache.Get("10.0.0.1"));
    EXPECT_EQ(1u, lookup.asked.size());

    EXPECT_EQ("", cache.Get("10.0.0.2"));
    EXPECT_EQ(2u, lookup.asked.size());
    EXPECT_EQ("", cache.Get("10.0.0.2"));
    EXPECT_EQ(2u, lookup.asked.size());
    // Not an address: nothing to ask.
    EXPECT_EQ("", cache.Refresh("here"));
    EXPECT_EQ(2u, lookup.asked.size());
}
