// The FTDC layer: sends the engine's request flows as numbered series
// (publishers, at most 40 packages per series and turn), hands each received
// series package in sequence to the subscriber of its series, and passes every
// other package to the default upper (the session's package port).
// A series package numbered at or below the subscriber's count is dropped,
// with a monitor event ("Sequence", level 3) and a word to the subscriber; one
// that skips ahead, or is numbered past the largest int, is not delivered and
// raises 0xA001, so that the next login resumes at the gap.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "channelprotocol/protocol.h"
#include "datastruct/flowreader.h"
#include "ftdcprotocol/ftdcpackage.h"

class CFlow;
class CFtdcProtocol;

// A receiver of one series (the engine's topic receivers).
class CFtdcSubscriber {
public:
    virtual uint16_t GetSequenceSeries() = 0;
    // The number of the last package taken.
    virtual int GetReceivedCount() = 0;
    virtual void HandlePackage(CFtdcPackage *pPackage) = 0;
    // A package of the series numbered at or below the received count: it is
    // not delivered. The layer has already reported it; by default nothing more.
    virtual void OnPackageDropped(CFtdcPackage * /*pPackage*/) {}
    virtual ~CFtdcSubscriber() {}
};

// Sends one flow as a series: each package gets the series and its number.
class CFtdcPublisher {
public:
    static const int MAX_PER_TURN = 40;
    static const int PACKAGE_SIZE = 4020;
    static const int PACKAGE_HEAD_ROOM = 1000;

    CFtdcPublisher(CFlow *pFlow, uint16_t wSeries, int nStartId, CFtdcProtocol *pProtocol);
    // Sends up to 40 packages read from the flow; the number sent.
    int PublishSend();
    CFlowReader &GetReader() { return m_reader; }

private:
    uint16_t m_wSeries;
    CFtdcProtocol *m_pProtocol;
    CFtdcPackage m_package;
    CFlowReader m_reader;
};

class CFtdcProtocol : public CProtocol {
public:
    static const int HEADER_SIZE = 20;

    explicit CFtdcProtocol(CReactor *pReactor);
    ~CFtdcProtocol() override;

    int OnRecvPackage(CPackage *pPackage) override;
    int OnRecvErrorPackage(CPackage *pData) override;

    // Publishes the flow as the series from nStartId (moving an existing
    // publisher's reader there).
    void Publish(CFlow *pFlow, uint16_t wSeries, int nStartId);
    void UnPublish(uint16_t wSeries);
    // The first subscriber of a series stays registered.
    void RegisterSubscriber(CFtdcSubscriber *pSubscriber);
    void UnRegisterSubscriber(CFtdcSubscriber *pSubscriber);
    bool HasSubscriber(uint16_t wSeries) const { return FindSubscriber(wSeries) != nullptr; }
    // One turn of every publisher; the number of packages sent.
    int PublishAll();
    // The packages every publisher has sent so far.
    unsigned long long GetPublishedCount() const { return m_nPublished; }
    void Clear();

private:
    CFtdcSubscriber *FindSubscriber(uint16_t wSeries) const {
        return wSeries < m_subscribers.size() ? m_subscribers[wSeries] : nullptr;
    }

    // Indexed by series, up to the highest one registered (null where none
    // is): a package's lookup is one load with no branch on the series, which
    // a tree of series interleaving in a replay would mispredict.
    std::vector<CFtdcSubscriber *> m_subscribers;
    std::map<uint16_t, std::unique_ptr<CFtdcPublisher>> m_publishers;
    unsigned long long m_nPublished = 0;
};
