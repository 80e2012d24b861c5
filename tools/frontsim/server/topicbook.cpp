/*
 * Keeps one flow of encoded packages per topic, a topic being a series and a key, and numbers
 * packages from 1 in each. Prepare and PublishPrepared build every published package in one shared
 * member. Without a store it is appended to the flow at once; with one it is saved, held, and
 * appended by Release after the commit. A topic's count is therefore its flow's count plus what is
 * held.
 */
#include "topicbook.h"

#include "OvixFtdcUserApiStruct.h"
#include "ftdcprotocol/ftdfields.h"
#include "simstore.h"

namespace {
// A topic keeps its packages in blocks of this size, which is also the
// longest package it takes (an FTDC package is far shorter). Blocks this
// large come straight from the system rather than from the thread's heap,
// whose growth would cost the server's thread a system call every few pages.
const int TOPIC_BLOCK_SIZE = 1 << 20;
}  // namespace

CTopicBook::CTopicBook(CSimStore *pStore) : m_pStore(pStore), m_wPhase(0) {
    m_package.Allocate(4000, 1000);
}

CTopicBook::~CTopicBook() = default;

// Creates the topic on first use, so even asking for a count or a flow adds an entry, which
// ForEachTopic then visits.
CTopicBook::TTopic &CTopicBook::TopicOf(uint16_t wSeries, const std::string &sKey) {
    TTopic &topic = m_topics[TKey(wSeries, sKey)];
    if (topic.pFlow == nullptr) {
        topic.pFlow.reset(new CCachedFlow(false, 0, TOPIC_BLOCK_SIZE));
        topic.pFlow->SetCommPhaseNo(m_wPhase);
    }
    return topic;
}

CFlow *CTopicBook::GetFlow(uint16_t wSeries, const std::string &sKey) {
    return TopicOf(wSeries, sKey).pFlow.get();
}

int CTopicBook::GetCount(uint16_t wSeries, const std::string &sKey) {
    const TTopic &topic = TopicOf(wSeries, sKey);
    return topic.pFlow->GetCount() + topic.nHeld;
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

// The caller adds its fields to the returned package and then calls PublishPrepared. Another
// Prepare or Publish in between would overwrite it.
CFtdcPackage &CTopicBook::Prepare(uint16_t wSeries, unsigned int nTid) {
    m_package.PreparePackage(nTid, FTDC_CHAIN_LAST, 1);
    m_package.SetSequenceSeries(wSeries);
    return m_package;
}

void CTopicBook::PublishPrepared(const std::string &sKey) {
    const uint16_t wSeries = m_package.GetSequenceSeries();
    TTopic &topic = TopicOf(wSeries, sKey);
    // With 7 packages in the flow and 2 held, the next number is 10.
    const int nNumber = topic.pFlow->GetCount() + topic.nHeld + 1;
    if (m_observer) {
        m_package.SetSequenceNumber(static_cast<unsigned int>(nNumber));
        m_observer(wSeries, sKey, nNumber, m_package);
    }
    m_package.MakePackage();
    if (m_pStore == nullptr) {
        topic.pFlow->Append(m_package.Data(), m_package.Length());
        return;
    }
    m_pStore->SaveTopicPackage(wSeries, sKey, nNumber, m_package.Data(), m_package.Length());
    // Holds a pointer to the map's entry, so a topic must not be erased while packages are held
    // for it.
    m_held.Hold(&topic, m_package.Data(), m_package.Length());
    topic.nHeld++;
}

void CTopicBook::Release(uint64_t nCommitted) {
    m_held.Release(nCommitted, [](TTopic *pTopic, const char *pData, int nLength) {
        pTopic->pFlow->Append(pData, nLength);
        // Moves one from held to appended, leaving the topic's total unchanged.
        pTopic->nHeld--;
    });
}

// Bypasses store, observer and holding. With packages held for the topic, this one would take a
// position already numbered for them.
void CTopicBook::AppendEncoded(uint16_t wSeries, const std::string &sKey, const void *pData,
                               int nLength) {
    GetFlow(wSeries, sKey)->Append(pData, nLength);
}

void CTopicBook::NewDay(uint16_t wPhase) {
    // Remembered for topics created later; the loop updates the existing ones.
    m_wPhase = wPhase;
    for (auto &entry : m_topics) {
        entry.second.pFlow->SetCommPhaseNo(wPhase);
    }
}

void CTopicBook::ForEachTopic(
    const std::function<void(uint16_t, const std::string &, int)> &visit) const {
    for (const auto &entry : m_topics) {
        visit(entry.first.first, entry.first.second,
              entry.second.pFlow->GetCount() + entry.second.nHeld);
    }
}
