// The day's orders in the order they came, each numbered above the one before
// (an order's OrderSysID is its number): the exchange numbers them from 1
// without a gap, but a day loaded from a damaged store may skip numbers.
// Found by number or by their user's UserOrderLocalID, with each user's
// highest UserOrderLocalID (the login's MaxOrderLocalID). The exchange's order side adds to it,
// queries read it. An order never moves: references stay valid until Clear. One thread, the
// simulator's.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "chunkedsequence.h"
#include "simstate.h"

class CSimDayOrders {
public:
    typedef CChunkedSequence<TSimOrder, 2048> TSequence;  // about 1 MB to a chunk

    // The number an OrderSysID stands for; 0 for one that is not a number
    // from 1 (digits only, as the exchange writes them).
    static uint64_t NumberOf(const char *pszSysId);
    // The number of the last order; 0 for none.
    uint64_t GetLastNumber() const;
    // The order as the next one, its nIndex set, indexed by its user's
    // UserOrderLocalID when it has one. Its number must be above the last's.
    TSimOrder &Add(const TSimOrder &order);
    // The order whose OrderSysID is pszSysId; null for none.
    TSimOrder *FindBySysId(const char *pszSysId);
    // The order of user sUserKey ("broker/user") with this UserOrderLocalID;
    // null for none or an empty id.
    TSimOrder *FindByLocalId(const std::string &sUserKey, const char *pszLocalId);
    // The user's highest UserOrderLocalID of the day, empty for none.
    std::string GetMaxLocalId(const std::string &sUserKey) const;
    void Clear();

    size_t size() const { return m_orders.size(); }
    TSimOrder &operator[](size_t nIndex) { return m_orders[nIndex]; }
    const TSimOrder &operator[](size_t nIndex) const { return m_orders[nIndex]; }
    TSequence::iterator begin() { return m_orders.begin(); }
    TSequence::iterator end() { return m_orders.end(); }
    TSequence::const_iterator begin() const { return m_orders.begin(); }
    TSequence::const_iterator end() const { return m_orders.end(); }

private:
    TSequence m_orders;
    std::unordered_map<std::string, size_t> m_localIndex;        // "broker/user/local id" -> place
    std::unordered_map<std::string, std::string> m_maxLocalIds;  // "broker/user" -> highest
};
