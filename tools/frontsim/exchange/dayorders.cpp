/*
 * Stores the day's orders in one sequence and finds them by exchange number or by user and local
 * id. Add fills the sequence and both maps together, and Clear empties all three, so they stay in
 * step. Lookups by number need no map: they rely on the numbers rising with the place.
 */
#include "dayorders.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "simtext.h"

TSimOrder &CSimDayOrders::Add(const TSimOrder &order) {
    m_orders.push_back(order);
    TSimOrder &added = m_orders.back();
    added.nIndex = m_orders.size() - 1;
    const CFTDOvixOrderField &r = added.record;
    if (r.UserOrderLocalID[0] != '\0') {
        const std::string sUser = std::string(r.BrokerID) + "/" + r.UserID;
        // A user's later order with the same local id takes over the entry, so FindByLocalId
        // returns the latest one.
        m_localIndex[sUser + "/" + r.UserOrderLocalID] = added.nIndex;
        std::string &sMax = m_maxLocalIds[sUser];
        if (CompareLocalIds(r.UserOrderLocalID, sMax.c_str()) > 0) {
            sMax = r.UserOrderLocalID;
        }
    }
    return added;
}

uint64_t CSimDayOrders::NumberOf(const char *pszSysId) {
    const size_t nLength = std::strlen(pszSysId);
    // Nineteen digits fit in an unsigned 64-bit number without overflow. Refusing a leading zero
    // gives each number one spelling and leaves 0 free to mean no number.
    if (nLength == 0 || nLength > 19 || pszSysId[0] == '0' ||
        std::strspn(pszSysId, "0123456789") != nLength) {
        return 0;
    }
    return std::strtoull(pszSysId, nullptr, 10);
}

uint64_t CSimDayOrders::GetLastNumber() const {
    return m_orders.size() == 0 ? 0 : NumberOf(m_orders.back().record.OrderSysID);
}

TSimOrder *CSimDayOrders::FindBySysId(const char *pszSysId) {
    const uint64_t nNumber = NumberOf(pszSysId);
    if (nNumber == 0) {
        return nullptr;
    }
    // Without a gap, order n is at place n - 1; after one, it is earlier.
    if (nNumber <= m_orders.size() &&
        NumberOf(m_orders[static_cast<size_t>(nNumber - 1)].record.OrderSysID) == nNumber) {
        return &m_orders[static_cast<size_t>(nNumber - 1)];
    }
    size_t nLow = 0;
    // Numbers start at 1 and rise, so number n is at place n - 1 at the latest. With orders 1, 2
    // and 5, a search for 3 stops at place 2, finds 5 there and returns null.
    size_t nHigh = static_cast<size_t>(std::min<uint64_t>(nNumber, m_orders.size()));
    while (nLow < nHigh) {
        const size_t nMiddle = nLow + (nHigh - nLow) / 2;
        if (NumberOf(m_orders[nMiddle].record.OrderSysID) < nNumber) {
            nLow = nMiddle + 1;
        } else {
            nHigh = nMiddle;
        }
    }
    if (nLow == m_orders.size()) {
        return nullptr;
    }
    TSimOrder &order = m_orders[nLow];
    return NumberOf(order.record.OrderSysID) == nNumber ? &order : nullptr;
}

TSimOrder *CSimDayOrders::FindByLocalId(const std::string &sUserKey, const char *pszLocalId) {
    if (pszLocalId[0] == '\0') {
        return nullptr;
    }
    auto it = m_localIndex.find(sUserKey + "/" + pszLocalId);
    return it == m_localIndex.end() ? nullptr : &m_orders[it->second];
}

std::string CSimDayOrders::GetMaxLocalId(const std::string &sUserKey) const {
    auto it = m_maxLocalIds.find(sUserKey);
    return it == m_maxLocalIds.end() ? std::string() : it->second;
}

void CSimDayOrders::Clear() {
    m_orders.clear();
    m_localIndex.clear();
    m_maxLocalIds.clear();
}
