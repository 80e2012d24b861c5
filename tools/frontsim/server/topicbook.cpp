#include "topicbook.h"

#include "OvixFtdcUserApiStruct.h"
#include "ftdcprotocol/ftdfields.h"
#include "statestore.h"

namespace {
// A topic keeps its packages in blocks of this size, which is also the
// longest package it takes (an FTDC package is far shorter). Blocks this
// large come straight from the system rather than from the thread's heap,
// whose growth would cost the server's thread a system call every few pages.
const int TOPIC_BLOCK_SIZE = 1 << 20;
}  // namespace

CTopicBook::CTopicBook(CStateStore *pStore) : m_pStore(pStore), m_wPhase(0) {
    m_package.Allocate(4000, 1000);
}

CTopicBook::~CTopicBook() = default;

CFlow *CTopicBook::GetFlow(uint16_t wSeries, const std::string &sKey) {
    std::unique_ptr<CCachedFlow> &pFlow = m_flows[TKey(wSeries, sKey)];
    if (pFlow == nullptr) {
        pFlow.reset(new CCachedFlow(false, 0, TOPIC_BLOCK_SIZE));
        pFlow->SetCommPhaseNo(m_wPhase);
    }
    return pFlow.get();
}

void CTopicBook::Publish(uint16_t wSeries, const std::string &sKey, unsigned int nTid,
                         const CFieldDescriptor *pType, const void *pRecord,
                         const CFTDOvixRspInfoField *pInfo) {
    Prepare(wSeries, nTid).AddField(pType, pRecord);
    if (pInfo != nullptr) {
        m_package.AddField(DescriptorOf<CFTDOvixRspInfoField>(), pInfo);
    }
    PublishPrepared(sKey);
}

CFtdcPackage &CTopicBook::Prepare(uint16_t wSeries, unsigned int nTid) {
    m_package.PreparePackage(nTid, FTDC_CHAIN_LAST, 1);
    m_package.SetSequenceSeries(wSeries);
    return m_package;
}

void CTopicBook::PublishPrepared(const std::string &sKey) {
    const uint16_t wSeries = m_package.GetSequenceSeries();
    CFlow *pFlow = GetFlow(wSeries, sKey);
    if (m_observer) {
        m_package.SetSequenceNumber(static_cast<unsigned int>(pFlow->GetCount() + 1));
        m_observer(wSeries, sKey, pFlow->GetCount() + 1, m_package);
    }
    m_package.MakePackage();
    pFlow->Append(m_package.Data(), m_package.Length());
    if (m_pStore != nullptr) {
        m_pStore->SaveTopicPackage(wSeries, sKey, pFlow->GetCount(), m_package.Data(),
                                   m_package.Length());
    }
}

void CTopicBook::AppendEncoded(uint16_t wSeries, const std::string &sKey, const void *pData,
                               int nLength) {
    GetFlow(wSeries, sKey)->Append(pData, nLength);
}

void CTopicBook::NewDay(uint16_t wPhase) {
    m_wPhase = wPhase;
    for (auto &entry : m_flows) {
        entry.second->SetCommPhaseNo(wPhase);
    }
}

void CTopicBook::ForEachTopic(
    const std::function<void(uint16_t, const std::string &, int)> &visit) const {
    for (const auto &entry : m_flows) {
        visit(entry.first.first, entry.first.second, entry.second->GetCount());
    }
}
