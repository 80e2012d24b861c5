// The engine's receiver of one series: it counts the packages the FTDC layer
// hands it in sequence (in the topic's count file when it has one), passes
// each to the dispatcher, and for the request series carries the rate limits
// checked before a request is queued. The count is written on the worker
// thread alone (packages, start numbers, phases) and may be read on any: it
// is atomic, and a package costs no lock. The rate state is guarded by the
// receiver's lock, since application threads call CheckRate. The flow is not
// owned.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "event/mutex.h"
#include "ftdcprotocol/ftdcprotocol.h"

class CPackageDispatcher;
class CUserFlow;

class CTopicReceiver : public CFtdcSubscriber {
public:
    // Results of CheckRate.
    static constexpr int RATE_ACCEPTED = 0;
    static constexpr int RATE_TOO_MANY_AWAITED = -2;
    static constexpr int RATE_TOO_MANY_PER_SECOND = -3;

    // pFlow is null for the request series 1 and 4; otherwise it must outlive
    // the receiver. Resume type 1 (resume), no rate limits.
    CTopicReceiver(CPackageDispatcher *pDispatcher, uint16_t wSeries, CUserFlow *pFlow);
    ~CTopicReceiver() override;
    CTopicReceiver(const CTopicReceiver &) = delete;
    CTopicReceiver &operator=(const CTopicReceiver &) = delete;

    // A new phase number restarts the count (the flow's as well). Worker thread.
    virtual void SetCommPhaseNo(uint16_t wPhaseNo);
    uint16_t GetSequenceSeries() override { return m_wSeries; }
    // The flow's count when there is a flow, else the receiver's own. Any thread.
    int GetReceivedCount() override { return m_nCount.load(std::memory_order_acquire); }
    // Releases the oldest awaited request on the last package of an answer,
    // dispatches the package with the series as its topic, then counts it.
    // Worker thread; the lock is held only to release an awaited request.
    void HandlePackage(CFtdcPackage *pPackage) override;
    // Writes the dropped package to the response log, if one is open.
    void OnPackageDropped(CFtdcPackage *pPackage) override;
    // The front's start number: the count (and the flow's) becomes nStart.
    // Worker thread.
    void SetStartSequence(int nStart);

    // 0 restart, 1 resume, 2 only new packages.
    void SetResumeType(int nResumeType) { m_nResumeType.store(nResumeType); }
    int GetResumeType() const { return m_nResumeType.load(); }
    CUserFlow *GetFlow() const { return m_pFlow; }

    // At most nMaxAwaited requests without their last answer and nMaxPerSecond
    // in one second; with nAwaitExpirySeconds above 0, an awaited request
    // older than that no longer counts. A limit of 0 or less is none, and
    // without an awaited limit nothing is recorded. Empties the awaited list.
    void SetRateLimits(int nMaxAwaited, int nMaxPerSecond, int nAwaitExpirySeconds);
    // Checks one request about to be queued at nNowMilliseconds, a reading of
    // a monotonic millisecond clock modulo 2^32, and records it when it is
    // accepted: RATE_ACCEPTED, RATE_TOO_MANY_AWAITED or
    // RATE_TOO_MANY_PER_SECOND. A second is a whole second of that clock; an
    // awaited request expires when more than the expiry has passed since it.
    int CheckRate(unsigned int nNowMilliseconds);
    // A new connection: nothing is awaited and the second starts anew.
    void ResetFlowControl();

private:
    void DropOldestAwaited();

    CUserFlow *m_pFlow;
    uint16_t m_wSeries;
    // With a flow, always the flow's count.
    std::atomic<int> m_nCount;
    uint16_t m_wPhaseNo;
    CPackageDispatcher *m_pDispatcher;
    std::atomic<int> m_nResumeType;
    // Set while there is an awaited limit: only then does an answer take the
    // lock to release a request.
    std::atomic<bool> m_bAwaitsAnswers;

    int m_nMaxAwaited;
    int m_nMaxPerSecond;
    int m_nAwaitExpiryMilliseconds;
    // Send times of the awaited requests (milliseconds), oldest first, in a ring of
    // m_nMaxAwaited entries: a request never allocates.
    std::unique_ptr<unsigned int[]> m_pAwaited;
    int m_nAwaitedFirst;
    int m_nAwaitedCount;
    unsigned int m_nCurrentSecond;
    int m_nSecondCount;

    CMutex m_lock;
};
