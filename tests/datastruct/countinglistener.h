// A wake-up handler for flow tests that counts its notifications and records
// the flow's count as each notification sees it.
#pragma once

#include <vector>

#include "datastruct/flow.h"
#include "event/pipeeventhandler.h"

class CCountingListener : public CPipeEventHandler {
public:
    explicit CCountingListener(CReactor *pReactor, const CFlow *pFlow = nullptr)
        : CPipeEventHandler(pReactor, 39900), m_pFlow(pFlow) {}
    void Notify() override {
        m_nNotifies++;
        if (m_pFlow != nullptr) {
            m_countsSeen.push_back(m_pFlow->GetCount());
        }
    }
    int m_nNotifies = 0;
    std::vector<int> m_countsSeen;

private:
    const CFlow *m_pFlow;
};
