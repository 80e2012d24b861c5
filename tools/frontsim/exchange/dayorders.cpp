#include "dayorders.h"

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
        m_localIndex[sUser + "/" + r.UserOrderLocalID] = added.nIndex;
        std::string &sMax = m_maxLocalIds[sUser];
        if (CompareLocalIds(r.UserOrderLocalID, sMax.c_str()) > 0) {
            sMax = r.UserOrderLocalID;
        }
    }
    return added;
}

TSimOrder *CSimDayOrders::FindBySysId(const char *pszSysId) {
    char *pEnd = nullptr;
    const unsigned long long nId = std::strtoull(pszSysId, &pEnd, 10);
    if (pEnd == pszSysId || *pEnd != '\0' || nId == 0 || nId > m_orders.size()) {
        return nullptr;
    }
    TSimOrder &order = m_orders[static_cast<size_t>(nId - 1)];
    return std::strcmp(order.record.OrderSysID, pszSysId) == 0 ? &order : nullptr;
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
