/*
 * Follows one series of packages: each is dispatched first and counted afterwards, in the flow too
 * when there is one. Separately, it limits outgoing requests with a ring of send times and a
 * counter for the current second. CheckRate adds to the ring; the last package of an answer,
 * expiry or a reset takes from it. An answer is not matched to its request: the oldest entry goes.
 */
#include "ovixuserapi/topicreceiver.h"

#include <algorithm>
#include <climits>

#include "ovixuserapi/packagedispatcher.h"
#include "ovixuserapi/userflow.h"

CTopicReceiver::CTopicReceiver(CPackageDispatcher *pDispatcher, uint16_t wSeries, CUserFlow *pFlow)
    : m_pFlow(pFlow),
      m_wSeries(wSeries),
      m_nCount(pFlow != nullptr ? pFlow->GetCount() : 0),
      m_wPhaseNo(0),
      m_pDispatcher(pDispatcher),
      m_nResumeType(1),
      m_bAwaitsAnswers(false),
      m_nMaxAwaited(0),
      m_nMaxPerSecond(0),
      m_nAwaitExpiryMilliseconds(0),
      m_nAwaitedFirst(0),
      m_nAwaitedCount(0),
      m_nCurrentSecond(0),
      m_nSecondCount(0) {}

CTopicReceiver::~CTopicReceiver() = default;

void CTopicReceiver::SetCommPhaseNo(uint16_t wPhaseNo) {
    if (m_pFlow != nullptr) {
        m_pFlow->SetCommPhaseNo(wPhaseNo);
        // The flow decides whether the phase restarts anything, so the count is read back from it
        // rather than set to 0.
        m_nCount.store(m_pFlow->GetCount(), std::memory_order_release);
    } else if (wPhaseNo != m_wPhaseNo) {
        m_nCount.store(0, std::memory_order_release);
    }
    m_wPhaseNo = wPhaseNo;
}

void CTopicReceiver::HandlePackage(CFtdcPackage *pPackage) {
    if (pPackage->GetChain() == FTDC_CHAIN_LAST &&
        m_bAwaitsAnswers.load(std::memory_order_acquire)) {
        CMutexGuard guard(m_lock);
        // Checked under the lock, since the flag was read outside it and an answer may come after
        // expiry or a reset has emptied the ring.
        if (m_nAwaitedCount > 0) {
            DropOldestAwaited();
        }
    }
    // Not under the lock: the callbacks may send requests, which take the
    // request lock and then this lock, and the application's threads take
    // them in that order.
    m_pDispatcher->Dispatch(pPackage, m_wSeries);

    int nCountBefore = m_nCount.load(std::memory_order_relaxed);
    if (m_pFlow != nullptr) {
        // The flow keeps the package as it came, header included; the header
        // was taken off just in front of the content.
        const int nLength = pPackage->Length();
        const char *pHeader = pPackage->Push(FTDC_HEADER_LENGTH);
        if (pHeader != nullptr) {
            nCountBefore = m_pFlow->Append(pHeader, nLength + FTDC_HEADER_LENGTH);
            pPackage->Pop(FTDC_HEADER_LENGTH);
        } else {
            nCountBefore = m_pFlow->Append(pPackage->Data(), nLength);
        }
    }
    // Stored only after the callbacks, so GetReceivedCount called from one does not yet include
    // this package.
    m_nCount.store(nCountBefore + 1, std::memory_order_release);
}

void CTopicReceiver::OnPackageDropped(CFtdcPackage *pPackage) {
    // With 7 packages counted, number 8 is the one awaited.
    m_pDispatcher->LogDroppedPackage(pPackage, m_wSeries,
                                     static_cast<long long>(GetReceivedCount()) + 1);
}

void CTopicReceiver::SetStartSequence(int nStart) {
    if (m_pFlow != nullptr) {
        m_pFlow->Truncate(nStart);
    }
    m_nCount.store(nStart, std::memory_order_release);
}

void CTopicReceiver::SetRateLimits(int nMaxAwaited, int nMaxPerSecond, int nAwaitExpirySeconds) {
    CMutexGuard guard(m_lock);
    m_nMaxAwaited = nMaxAwaited > 0 ? nMaxAwaited : 0;
    m_nMaxPerSecond = nMaxPerSecond > 0 ? nMaxPerSecond : 0;
    // The cap of 2147483 seconds keeps the product with 1000 inside int.
    const int nExpirySeconds = std::min(std::max(nAwaitExpirySeconds, 0), INT_MAX / 1000);
    m_nAwaitExpiryMilliseconds = nExpirySeconds * 1000;
    m_pAwaited.reset(m_nMaxAwaited > 0 ? new unsigned int[m_nMaxAwaited] : nullptr);
    m_nAwaitedFirst = 0;
    m_nAwaitedCount = 0;
    m_bAwaitsAnswers.store(m_nMaxAwaited > 0, std::memory_order_release);
}

int CTopicReceiver::CheckRate(unsigned int nNowMilliseconds) {
    CMutexGuard guard(m_lock);
    if (m_nMaxAwaited > 0) {
        // With limits 1 and 1 and an expiry of 30 seconds, a request recorded at 5000 blocks
        // others through 35000, where its age is exactly 30000; at 35001 it is dropped and the new
        // one goes on to the check per second.
        while (m_nAwaitedCount >= m_nMaxAwaited) {
            // The difference of two readings, so that it holds across the wrap
            // of the clock, and a reading older than the last one recorded
            // keeps the request awaited rather than expired.
            const int nAge = static_cast<int>(nNowMilliseconds - m_pAwaited[m_nAwaitedFirst]);
            if (m_nAwaitExpiryMilliseconds == 0 || nAge <= m_nAwaitExpiryMilliseconds) {
                return RATE_TOO_MANY_AWAITED;
            }
            DropOldestAwaited();
        }
    }
    // A request refused for the awaited limit has returned by now and uses up nothing of the
    // second's allowance.
    const unsigned int nSecond = nNowMilliseconds / 1000;
    if (nSecond != m_nCurrentSecond) {
        m_nCurrentSecond = nSecond;
        m_nSecondCount = 1;
    } else if (m_nMaxPerSecond > 0 && m_nSecondCount >= m_nMaxPerSecond) {
        return RATE_TOO_MANY_PER_SECOND;
    } else {
        m_nSecondCount++;
    }
    if (m_nMaxAwaited > 0) {
        // The loop above left a free slot. With 3 entries, first 2 and count 2, the time goes to
        // slot (2 + 2) % 3 = 1.
        m_pAwaited[(m_nAwaitedFirst + m_nAwaitedCount) % m_nMaxAwaited] = nNowMilliseconds;
        m_nAwaitedCount++;
    }
    return RATE_ACCEPTED;
}

void CTopicReceiver::ResetFlowControl() {
    CMutexGuard guard(m_lock);
    m_nAwaitedFirst = 0;
    m_nAwaitedCount = 0;
    m_nCurrentSecond = 0;
    m_nSecondCount = 0;
}

// The caller holds the lock and knows the count is above 0, which also means the divisor is not 0.
void CTopicReceiver::DropOldestAwaited() {
    m_nAwaitedFirst = (m_nAwaitedFirst + 1) % m_nMaxAwaited;
    m_nAwaitedCount--;
}
