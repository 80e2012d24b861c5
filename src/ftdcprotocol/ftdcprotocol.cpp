#include "ftdcprotocol/ftdcprotocol.h"

#include <climits>

#include "channelprotocol/session.h"
#include "datastruct/flow.h"
#include "utility/monitor.h"

CFtdcPublisher::CFtdcPublisher(CFlow *pFlow, uint16_t wSeries, int nStartId,
                               CFtdcProtocol *pProtocol)
    : m_wSeries(wSeries), m_pProtocol(pProtocol) {
    m_package.Allocate(PACKAGE_SIZE, PACKAGE_HEAD_ROOM);
    m_reader.AttachFlow(pFlow, nStartId);
}

int CFtdcPublisher::PublishSend() {
    int nSent = 0;
    while (nSent < MAX_PER_TURN) {
        // The same package serves every round, so its window is set up anew before the reader
        // fills it.
        m_package.AllocateMax();
        if (!m_reader.GetNext(m_package)) {
            break;
        }
        m_package.SetSequenceNumber(static_cast<unsigned int>(m_reader.GetId()));
        m_package.SetSequenceSeries(m_wSeries);
        if (m_pProtocol->Push(&m_package, nullptr) != 0) {
            break;
        }
        nSent++;
    }
    return nSent;
}

CFtdcProtocol::CFtdcProtocol(CReactor *pReactor)
    : CProtocol(pReactor, HEADER_SIZE, new CFtdcPackage, new CFtdcPackage) {}

CFtdcProtocol::~CFtdcProtocol() {}

int CFtdcProtocol::OnRecvPackage(CPackage *pPackage) {
    CFtdcPackage *pFtdc = static_cast<CFtdcPackage *>(pPackage);
    CFtdcSubscriber *pSubscriber = FindSubscriber(pFtdc->GetSequenceSeries());
    if (pSubscriber == nullptr) {
        return CProtocol::OnRecvPackage(pPackage);
    }
    const long long nExpected = static_cast<long long>(pSubscriber->GetReceivedCount()) + 1;
    const long long nNumber = pFtdc->GetSequenceNumber();
    if (nNumber < nExpected) {
        // Numbered behind the count: it is dropped, since delivering it again
        // would repeat or misplace a package, but not silently.
        ReportEvent("Sequence", 3, "series %u package %lld dropped, %lld expected",
                    static_cast<unsigned int>(pFtdc->GetSequenceSeries()), nNumber, nExpected);
        pSubscriber->OnPackageDropped(pFtdc);
        return 0;
    }
    // A gap, or a number past the largest count: the session is gone and the
    // next login resumes at the count, which never overflows.
    if (nNumber > nExpected || nExpected > INT_MAX) {
        NotifyError(SESSION_REASON_BAD_FTDC, 0, this);
        return -1;
    }
    pSubscriber->HandlePackage(pFtdc);
    return 0;
}

int CFtdcProtocol::OnRecvErrorPackage(CPackage * /*pData*/) {
    NotifyError(SESSION_REASON_BAD_FTDC, 0, this);
    return 0;
}

void CFtdcProtocol::Publish(CFlow *pFlow, uint16_t wSeries, int nStartId) {
    // Makes an empty slot for a new series. An existing publisher keeps its flow, and only its
    // reading position may change.
    std::unique_ptr<CFtdcPublisher> &pPublisher = m_publishers[wSeries];
    if (pPublisher == nullptr) {
        pPublisher.reset(new CFtdcPublisher(pFlow, wSeries, nStartId, this));
    } else if (pPublisher->GetReader().GetId() != nStartId) {
        pPublisher->GetReader().setId(nStartId, CFlowReader::FROM_BEGIN);
    }
}

void CFtdcProtocol::UnPublish(uint16_t wSeries) {
    m_publishers.erase(wSeries);
}

void CFtdcProtocol::RegisterSubscriber(CFtdcSubscriber *pSubscriber) {
    const uint16_t wSeries = pSubscriber->GetSequenceSeries();
    if (wSeries >= m_subscribers.size()) {
        m_subscribers.resize(static_cast<size_t>(wSeries) + 1, nullptr);
    }
    if (m_subscribers[wSeries] == nullptr) {
        m_subscribers[wSeries] = pSubscriber;
    }
}

void CFtdcProtocol::UnRegisterSubscriber(CFtdcSubscriber *pSubscriber) {
    const uint16_t wSeries = pSubscriber->GetSequenceSeries();
    if (FindSubscriber(wSeries) == pSubscriber) {
        m_subscribers[wSeries] = nullptr;
    }
}

int CFtdcProtocol::PublishAll() {
    int nSent = 0;
    for (auto &entry : m_publishers) {
        nSent += entry.second->PublishSend();
    }
    m_nPublished += static_cast<unsigned long long>(nSent);
    return nSent;
}

void CFtdcProtocol::Clear() {
    m_subscribers.clear();
    m_publishers.clear();
}
