// Helpers for the flow tests: appending and reading messages as text, and an
// under flow that keeps every message in a vector and can truncate to any
// count it holds.
#pragma once

#include <string>
#include <vector>

#include "datastruct/flow.h"

inline int AppendText(CFlow &flow, const std::string &text) {
    return flow.Append(text.data(), static_cast<int>(text.size()));
}

// Message nId as Get returns it; "<-1>" when it is not available.
inline std::string Read(CReadOnlyFlow &flow, int nId) {
    char buffer[1000];
    const int n = flow.Get(nId, buffer, sizeof(buffer));
    return n >= 0 ? std::string(buffer, n) : "<" + std::to_string(n) + ">";
}

class CVectorFlow : public CFlow {
public:
    int GetCount() const override { return static_cast<int>(m_messages.size()); }
    uint16_t GetCommPhaseNo() const override { return m_nPhaseNo; }
    int Get(int nId, void *pBuffer, int nLength) override {
        if (nId < 0 || nId >= GetCount() || static_cast<int>(m_messages[nId].size()) > nLength) {
            return -1;
        }
        m_messages[nId].copy(static_cast<char *>(pBuffer), m_messages[nId].size());
        return static_cast<int>(m_messages[nId].size());
    }
    void SetCommPhaseNo(uint16_t nPhaseNo) override {
        if (nPhaseNo != m_nPhaseNo) {
            m_messages.clear();
            m_nPhaseNo = nPhaseNo;
        }
    }
    bool Truncate(int nCount) override {
        if (nCount < 0 || nCount > GetCount()) {
            return false;
        }
        m_messages.resize(nCount);
        return true;
    }
    int Append(const void *pData, int nLength) override {
        m_messages.emplace_back(static_cast<const char *>(pData), nLength);
        return GetCount() - 1;
    }
    const int *GetCountAddress() const override { return &m_nCountForMonitor; }

    std::vector<std::string> m_messages;
    uint16_t m_nPhaseNo = 0;
    int m_nCountForMonitor = 0;
};
