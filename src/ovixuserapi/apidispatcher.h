// The end of every received FTDC package: picks the handler of the package's
// TID, decodes its records, calls the engine's callback object and writes the
// response log. Market data updates are merged into a snapshot per topic and
// instrument, kept for the life of the dispatcher, at most MAX_SNAPSHOTS.
// Dispatch runs on the worker thread only; SetCallback and OpenResponseLog may
// be called from any thread at any time. The callback object is not owned.
#pragma once

#include <atomic>
#include <cstdio>
#include <deque>
#include <vector>

#include "datastruct/index.h"
#include "event/mutex.h"
#include "ovixuserapi/packagedispatcher.h"
#include "ovixuserapi/userapicallback.h"

class CEventDispatcher;
class CFieldDescriptor;
class CFtdcPackage;
struct THandlerEntry;

class CApiDispatcher : public CPackageDispatcher {
public:
    // Snapshots kept in all topics together: about 410 bytes of heap each with
    // its index node, so at most about 27 MB whatever the front names. An
    // update for a further (topic, instrument) is merged into an empty record
    // that is handed to the callback and not kept.
    static constexpr int MAX_SNAPSHOTS = 65536;

    // Log lines are stamped with the wall clock of pClock's clock source at
    // the moment they are written; pClock must outlive the dispatcher.
    explicit CApiDispatcher(const CEventDispatcher *pClock);
    ~CApiDispatcher() override;
    CApiDispatcher(const CApiDispatcher &) = delete;
    CApiDispatcher &operator=(const CApiDispatcher &) = delete;

    // The object the callbacks go to; null silences them (the log still runs).
    // A package already being dispatched finishes with the object it began with.
    void SetCallback(CUserApiCallback *pCallback);

    // Closes the response log if open, then appends to the named file: 0, or
    // -1 when it cannot be opened (the log then stays closed).
    int OpenResponseLog(const char *pszFileName);

    // Calls the handler of the package's TID; unknown TIDs, and the start
    // numbers that the engine keeps for itself, are ignored.
    void Dispatch(CFtdcPackage *pPackage, int nTopic) override;
    // One response log line for a package that was not delivered:
    // time,PackageDropped,SequenceSeries,s,SequenceNumber,n,ExpectedNumber,e,TID,0x....
    void LogDroppedPackage(const CFtdcPackage *pPackage, int nTopic, long long nExpected) override;

private:
    // The shapes of handler (see the handler table in the .cpp).
    void HandleErrorOnly(const THandlerEntry &entry, CFtdcPackage *pPackage,
                         CUserApiCallback *pCallback);
    void HandleResponse(const THandlerEntry &entry, CFtdcPackage *pPackage,
                        CUserApiCallback *pCallback);
    void HandleReturn(const THandlerEntry &entry, CFtdcPackage *pPackage, int nTopic,
                      CUserApiCallback *pCallback);
    void HandleErrorReturn(const THandlerEntry &entry, CFtdcPackage *pPackage, int nTopic,
                           CUserApiCallback *pCallback);
    void HandleMarketDataUpdate(const THandlerEntry &entry, CFtdcPackage *pPackage, int nTopic,
                                CUserApiCallback *pCallback);

    // One market data snapshot; its address never changes once made.
    struct TSnapshot {
        int nTopic;
        CFTDOvixDepthMarketDataField depthMarketData;
    };
    // Copies one member of a partial market data record to the like-named
    // member of the snapshot.
    struct TMergeStep {
        int nFromOffset;
        int nToOffset;
        int nSize;
        int nStreamEnd;  // a frame shorter than this does not carry the member
    };
    // The merge of one partial market data field type.
    struct TMergePlan {
        const CFieldDescriptor *pDescriptor;
        std::vector<TMergeStep> steps;
    };

    static int CompareSnapshots(const void *pFirst, const void *pSecond);
    void BuildMergePlans();
    // The snapshot of (topic, instrument), made empty on first sight; null
    // when it is new and MAX_SNAPSHOTS are kept.
    TSnapshot *FindOrCreateSnapshot(int nTopic, const char *pszInstrumentID);
    // Overwrites the members of pTo that the package's partial fields carry.
    void MergeUpdate(CFtdcPackage *pPackage, CFTDOvixDepthMarketDataField *pTo) const;

    // One log line: time text, name, then what writeItems writes. Nothing
    // when the log is closed.
    template <class TWriteItems>
    void WriteLogLine(const char *pszName, TWriteItems writeItems);
    // One log line: time text, name, the information part when bWithRspInfo,
    // then the record. Nothing when the log is closed.
    void WriteLog(const char *pszName, bool bWithRspInfo, const CFTDOvixRspInfoField *pRspInfo,
                  const void *pRecord, const CFieldDescriptor *pDescriptor);

    const CEventDispatcher *m_pClock;
    std::atomic<CUserApiCallback *> m_pCallback;
    // Read without the lock only to skip work when no log is open; written,
    // and closed, only under it, so a close never meets a line in progress.
    std::atomic<FILE *> m_pResponseLog;
    CMutex m_logLock;

    std::vector<TMergePlan> m_mergePlans;
    std::deque<TSnapshot> m_snapshots;  // a deque never moves its elements
    CIndex m_snapshotIndex;             // over (topic, instrument)
};
