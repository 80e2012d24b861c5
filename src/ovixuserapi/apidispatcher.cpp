/*
 * Turns received packages into calls on a CUserApiCallback and writes the response log. Dispatch
 * looks up the TID in a table fixed at compile time; the row's shape picks the handler, its
 * descriptor decodes the records and its invoker makes the typed call, while a TID without a row
 * is ignored. Market data updates are first merged into a snapshot kept per topic and instrument,
 * by copy plans built in the constructor. The callback pointer and the log may be changed from
 * other threads, but the snapshots have no lock, so Dispatch must not run on two threads at once.
 */
#include "ovixuserapi/apidispatcher.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "event/eventdispatcher.h"
#include "ftdcprotocol/ftdcpackage.h"
#include "ftdcprotocol/ftdfields.h"
#include "ftdcprotocol/ftdpackagedefines.h"
#include "platform/osfile.h"
#include "utility/fatalerror.h"
#include "utility/logtime.h"

// How a handler turns a package into callbacks:
//   error only    OnRspError(info, request id, true); no log line.
//   response      one call per record (record, info, request id, is last),
//                 then its log line; no record: one call with null, no line.
//   return        OnPackageStart, per record its log line then the call,
//                 OnPackageEnd.
//   error return  as a return, with the information; no record: one call
//                 with null, no line.
//   market data   the partial fields merged into the snapshot of (topic,
//                 instrument), then OnPackageStart, the call, OnPackageEnd;
//                 no log line.
struct THandlerEntry {
    // A new shape needs its own case in Dispatch, which has no default branch. It also needs a
    // TCallbackTraits specialization, unless it borrows a signature already covered, as
    // MARKET_DATA_UPDATE borrows that of RETURN.
    enum TShape { ERROR_ONLY, RESPONSE, RETURN, ERROR_RETURN, MARKET_DATA_UPDATE };
    // Calls one operation of CUserApiCallback with its own record type; the
    // arguments that its shape does not have are ignored.
    typedef void (*TInvokeFunc)(CUserApiCallback *pCallback, void *pRecord,
                                CFTDOvixRspInfoField *pRspInfo, int nRequestID, bool bIsLast);

    // The search key: rows must be strictly ascending by it.
    unsigned int nTid;
    TShape nShape;
    const CFieldDescriptor *pDescriptor;  // the record type of the callback
    TInvokeFunc pInvoke;
    const char *pszName;  // the callback's name, as the log writes it
};

namespace {

// Room for a decoded record of any type that a handler takes.
const int MAX_RECORD_SIZE = 512;
struct TRecordBuffer {
    // The bytes are handed to callbacks as a record struct, so they need an address that suits its
    // members, doubles included; a plain char array would not guarantee one.
    alignas(std::max_align_t) char data[MAX_RECORD_SIZE];
};

// The shape, the record type and the invoker of a callback, read off its
// signature, so that a table row cannot pair a callback with a wrong record.
template <auto pMethod>
struct TCallbackTraits;

// Matches callbacks that take no record. The information itself stands in as the record type, so
// that the row still has a descriptor; the record argument is ignored.
template <void (CUserApiCallback::*pMethod)(CFTDOvixRspInfoField *, int, bool)>
struct TCallbackTraits<pMethod> {
    typedef CFTDOvixRspInfoField TRecord;
    static const THandlerEntry::TShape SHAPE = THandlerEntry::ERROR_ONLY;
    static void Invoke(CUserApiCallback *pCallback, void *, CFTDOvixRspInfoField *pRspInfo,
                       int nRequestID, bool bIsLast) {
        (pCallback->*pMethod)(pRspInfo, nRequestID, bIsLast);
    }
};

// TField is deduced from the callback's own signature. The cast in Invoke is right because
// MakeHandler takes the row's descriptor from this same TRecord, so the buffer was decoded as that
// type.
template <class TField,
          void (CUserApiCallback::*pMethod)(TField *, CFTDOvixRspInfoField *, int, bool)>
struct TCallbackTraits<pMethod> {
    typedef TField TRecord;
    static const THandlerEntry::TShape SHAPE = THandlerEntry::RESPONSE;
    static void Invoke(CUserApiCallback *pCallback, void *pRecord, CFTDOvixRspInfoField *pRspInfo,
                       int nRequestID, bool bIsLast) {
        (pCallback->*pMethod)(static_cast<TField *>(pRecord), pRspInfo, nRequestID, bIsLast);
    }
};

// Matches callbacks with a record alone; the information, request id and last flag that handlers
// pass are dropped here.
template <class TField, void (CUserApiCallback::*pMethod)(TField *)>
struct TCallbackTraits<pMethod> {
    typedef TField TRecord;
    static const THandlerEntry::TShape SHAPE = THandlerEntry::RETURN;
    static void Invoke(CUserApiCallback *pCallback, void *pRecord, CFTDOvixRspInfoField *, int,
                       bool) {
        (pCallback->*pMethod)(static_cast<TField *>(pRecord));
    }
};

// Told apart from RESPONSE by the missing request id and last flag, which are dropped here.
template <class TField, void (CUserApiCallback::*pMethod)(TField *, CFTDOvixRspInfoField *)>
struct TCallbackTraits<pMethod> {
    typedef TField TRecord;
    static const THandlerEntry::TShape SHAPE = THandlerEntry::ERROR_RETURN;
    static void Invoke(CUserApiCallback *pCallback, void *pRecord, CFTDOvixRspInfoField *pRspInfo,
                       int, bool) {
        (pCallback->*pMethod)(static_cast<TField *>(pRecord), pRspInfo);
    }
};

// Builds one table row at compile time. The descriptor and the invoker both come from the traits
// of one method, so they agree on the record type.
template <THandlerEntry::TShape nShape, auto pMethod>
constexpr THandlerEntry MakeHandler(unsigned int nTid, const char *pszName) {
    typedef TCallbackTraits<pMethod> TTraits;
    // The shape written in a row must be the one its callback's signature implies. The one
    // exception lets OnRtnDepthMarketData serve two rows, one that delivers whole records and one
    // that delivers merged snapshots.
    static_assert(nShape == TTraits::SHAPE || (nShape == THandlerEntry::MARKET_DATA_UPDATE &&
                                               TTraits::SHAPE == THandlerEntry::RETURN),
                  "the callback's signature does not fit the shape");
    // Keeps decoded records inside TRecordBuffer: a record of 512 bytes builds, one of 513 stops
    // the build. Raise MAX_RECORD_SIZE when a larger record is added.
    static_assert(sizeof(typename TTraits::TRecord) <= MAX_RECORD_SIZE, "record too large");
    return THandlerEntry{nTid, nShape, &CFieldDescribe<typename TTraits::TRecord>::m_Describe,
                         &TTraits::Invoke, pszName};
}

// The log name is made from the callback's identifier, so renaming a callback also changes the
// name written in the response log.
#define OVIX_HANDLER(tid, shape, callback) \
    MakeHandler<THandlerEntry::shape, &CUserApiCallback::callback>(tid, #callback)

// Every TID with a handler, in ascending order. The start numbers (0x5031)
// are the engine's and have none here.
constexpr THandlerEntry HANDLERS[] = {
    OVIX_HANDLER(TID_RspError, ERROR_ONLY, OnRspError),
    OVIX_HANDLER(TID_RspUserLogin, RESPONSE, OnRspUserLogin),
    OVIX_HANDLER(TID_RspUserLogout, RESPONSE, OnRspUserLogout),
    OVIX_HANDLER(TID_RspUserPasswordUpdate, RESPONSE, OnRspUserPasswordUpdate),
    OVIX_HANDLER(TID_RspForceUserExit, RESPONSE, OnRspForceUserExit),
    OVIX_HANDLER(TID_RspForceUserLogout, RESPONSE, OnRspForceUserLogout),
    OVIX_HANDLER(TID_RspOrderInsert, RESPONSE, OnRspOrderInsert),
    OVIX_HANDLER(TID_RspOrderAction, RESPONSE, OnRspOrderAction),
    OVIX_HANDLER(TID_RspQuoteInsert, RESPONSE, OnRspQuoteInsert),
    OVIX_HANDLER(TID_RspQuoteAction, RESPONSE, OnRspQuoteAction),
    OVIX_HANDLER(TID_RspForQuote, RESPONSE, OnRspForQuote),
    OVIX_HANDLER(TID_RspMarginCombAction, RESPONSE, OnRspMarginCombAction),
    OVIX_HANDLER(TID_RtnFlowMessageCancel, RETURN, OnRtnFlowMessageCancel),
    OVIX_HANDLER(TID_RtnTrade, RETURN, OnRtnTrade),
    OVIX_HANDLER(TID_RtnOrder, RETURN, OnRtnOrder),
    OVIX_HANDLER(TID_ErrRtnOrderInsert, ERROR_RETURN, OnErrRtnOrderInsert),
    OVIX_HANDLER(TID_ErrRtnOrderAction, ERROR_RETURN, OnErrRtnOrderAction),
    OVIX_HANDLER(TID_RtnInstrumentStatus, RETURN, OnRtnInstrumentStatus),
    OVIX_HANDLER(TID_RtnInvestorAccountDeposit, RETURN, OnRtnInvestorAccountDeposit),
    OVIX_HANDLER(TID_RtnQuote, RETURN, OnRtnQuote),
    OVIX_HANDLER(TID_ErrRtnQuoteInsert, ERROR_RETURN, OnErrRtnQuoteInsert),
    OVIX_HANDLER(TID_RtnForQuote, RETURN, OnRtnForQuote),
    OVIX_HANDLER(TID_RtnMarginCombinationLeg, RETURN, OnRtnMarginCombinationLeg),
    OVIX_HANDLER(TID_RtnMarginCombAction, RETURN, OnRtnMarginCombAction),
    OVIX_HANDLER(TID_RspQryOrder, RESPONSE, OnRspQryOrder),
    OVIX_HANDLER(TID_RspQryTrade, RESPONSE, OnRspQryTrade),
    OVIX_HANDLER(TID_RspQryUserInvestor, RESPONSE, OnRspQryUserInvestor),
    OVIX_HANDLER(TID_RspQryTradingCode, RESPONSE, OnRspQryTradingCode),
    OVIX_HANDLER(TID_RspQryInvestorAccount, RESPONSE, OnRspQryInvestorAccount),
    OVIX_HANDLER(TID_RspQryInstrument, RESPONSE, OnRspQryInstrument),
    OVIX_HANDLER(TID_RspQryExchange, RESPONSE, OnRspQryExchange),
    OVIX_HANDLER(TID_RspQryInvestorPosition, RESPONSE, OnRspQryInvestorPosition),
    OVIX_HANDLER(TID_RspSubscribeTopic, RESPONSE, OnRspSubscribeTopic),
    OVIX_HANDLER(TID_RspQryComplianceParam, RESPONSE, OnRspQryComplianceParam),
    OVIX_HANDLER(TID_RspQryTopic, RESPONSE, OnRspQryTopic),
    OVIX_HANDLER(TID_RspQryUser, RESPONSE, OnRspQryUser),
    OVIX_HANDLER(TID_RspQryInvestorFee, RESPONSE, OnRspQryInvestorFee),
    OVIX_HANDLER(TID_RspQryInvestorMargin, RESPONSE, OnRspQryInvestorMargin),
    OVIX_HANDLER(TID_RspQryInvestorCombPosition, RESPONSE, OnRspQryInvestorCombPosition),
    OVIX_HANDLER(TID_RspQryInvestorLegPosition, RESPONSE, OnRspQryInvestorLegPosition),
    OVIX_HANDLER(TID_RspQryExchangeRate, RESPONSE, OnRspQryExchangeRate),
    OVIX_HANDLER(TID_RtnMarketDataUpdate, MARKET_DATA_UPDATE, OnRtnDepthMarketData),
    OVIX_HANDLER(TID_RtnDepthMarketData, RETURN, OnRtnDepthMarketData),
    OVIX_HANDLER(TID_RspSubMarketData, RESPONSE, OnRspSubMarketData),
    OVIX_HANDLER(TID_RspUnSubMarketData, RESPONSE, OnRspUnSubMarketData),
};

#undef OVIX_HANDLER

// Demands strictly rising TIDs, so a duplicate is refused as well as a wrong order: 10, 20, 20
// gives false. A table of no rows or one row passes.
constexpr bool IsOrderedByTid(const THandlerEntry *pEntries, std::size_t nCount) {
    for (std::size_t i = 1; i < nCount; i++) {
        if (pEntries[i - 1].nTid >= pEntries[i].nTid) {
            return false;
        }
    }
    return true;
}
// Without this order the binary search in FindHandler could miss a row, and its packages would be
// ignored without a sign. A misplaced row stops the build instead.
static_assert(IsOrderedByTid(HANDLERS, std::size(HANDLERS)), "handlers out of TID order");

// The search stops at the first row whose TID is not below the wanted one. With rows 10, 20 and
// 30, looking for 25 stops at 30, and the comparison at the end turns that into null.
const THandlerEntry *FindHandler(unsigned int nTid) {
    const THandlerEntry *pEnd = std::end(HANDLERS);
    const THandlerEntry *p =
        std::lower_bound(std::begin(HANDLERS), pEnd, nTid,
                         [](const THandlerEntry &entry, unsigned int n) { return entry.nTid < n; });
    // The end must be ruled out first, since there is no row there to read.
    return p != pEnd && p->nTid == nTid ? p : nullptr;
}

// The response information of the package, or null when it has none.
CFTDOvixRspInfoField *DecodeRspInfo(CFtdcPackage *pPackage, CFTDOvixRspInfoField *pRspInfo) {
    std::memset(pRspInfo, 0, sizeof(*pRspInfo));
    // The result points into the caller's own struct, so it is valid no longer than that struct.
    // Null reaches the application as "no information", which differs from an error id of 0.
    return pPackage->GetSingleField(DescriptorOf<CFTDOvixRspInfoField>(), pRspInfo) > 0 ? pRspInfo
                                                                                        : nullptr;
}

void DecodeRecord(const CFieldIterator &it, const CFieldDescriptor *pDescriptor,
                  TRecordBuffer *pRecord) {
    // One buffer serves all records of a package, so it is cleared before each decode to keep the
    // previous record out of any byte that the decode does not set.
    std::memset(pRecord->data, 0, pDescriptor->GetStructSize());
    it.RetrieveField(pDescriptor, pRecord->data);
}

// Compares names exactly, case included. The linear search is run only while the merge plans are
// built, not per package.
const TFieldMember *FindMember(const CFieldDescriptor *pDescriptor, const char *pszName) {
    for (int i = 0; i < pDescriptor->GetMemberCount(); i++) {
        if (std::strcmp(pDescriptor->GetMember(i).szName, pszName) == 0) {
            return &pDescriptor->GetMember(i);
        }
    }
    return nullptr;
}

}  // namespace

// The clock is not owned and must outlive the dispatcher, because log lines take their time from
// it. The merge plans are built here once, and updates then only read them.
CApiDispatcher::CApiDispatcher(const CEventDispatcher *pClock)
    : m_pClock(pClock),
      m_pCallback(nullptr),
      m_pResponseLog(nullptr),
      m_snapshotIndex(&CApiDispatcher::CompareSnapshots) {
    if (pClock == nullptr) {
        DESIGN_ERROR("pClock != NULL");
    }
    BuildMergePlans();
}

// Takes no lock, so no other thread may still be using the dispatcher. The null check is needed
// because fclose must not be given null.
CApiDispatcher::~CApiDispatcher() {
    FILE *pLog = m_pResponseLog.exchange(nullptr);
    if (pLog != nullptr) {
        std::fclose(pLog);
    }
}

// Takes effect with the next package; one being dispatched keeps the pointer it has read. With
// null, response log lines are still written and snapshots still updated, but nothing is called.
void CApiDispatcher::SetCallback(CUserApiCallback *pCallback) {
    m_pCallback = pCallback;
}

// Appends to an existing file. A null name closes the current log and returns -1, and a file that
// cannot be opened does the same, so -1 means that no log is open afterwards.
int CApiDispatcher::OpenResponseLog(const char *pszFileName) {
    // The new file is opened before the old one is closed, so that a line
    // written during a reopen goes to one of them rather than to none, and
    // before the lock is taken, so that an open that waits (a FIFO without a
    // reader) holds up no callback.
    FILE *pNew = pszFileName != nullptr ? OsOpenFile(pszFileName, "ab") : nullptr;
    // WriteLogLine holds this lock while it writes, so the old file cannot be closed in the middle
    // of a line.
    CMutexGuard guard(m_logLock);
    FILE *pOld = m_pResponseLog.exchange(pNew);
    if (pOld != nullptr) {
        std::fclose(pOld);
    }
    return pNew != nullptr ? 0 : -1;
}

// The callbacks run on the calling thread before this returns. The records and information they
// get live in buffers of the handlers, so an application that needs them later must copy them.
void CApiDispatcher::Dispatch(CFtdcPackage *pPackage, int nTopic) {
    const THandlerEntry *pEntry = FindHandler(pPackage->GetTID());
    if (pEntry == nullptr) {
        return;
    }
    // One read per package, so that its OnPackageStart and OnPackageEnd go to
    // the same object even when the application replaces it meanwhile.
    CUserApiCallback *pCallback = m_pCallback.load();
    switch (pEntry->nShape) {
        case THandlerEntry::ERROR_ONLY:
            HandleErrorOnly(*pEntry, pPackage, pCallback);
            break;
        case THandlerEntry::RESPONSE:
            HandleResponse(*pEntry, pPackage, pCallback);
            break;
        case THandlerEntry::RETURN:
            HandleReturn(*pEntry, pPackage, nTopic, pCallback);
            break;
        case THandlerEntry::ERROR_RETURN:
            HandleErrorReturn(*pEntry, pPackage, nTopic, pCallback);
            break;
        case THandlerEntry::MARKET_DATA_UPDATE:
            HandleMarketDataUpdate(*pEntry, pPackage, nTopic, pCallback);
            break;
    }
}

// Only writes the line; the caller has decided to drop the package. Topic 2, number 15, expected
// 12 and TID 0xA1 give, after the time and the name,
// SequenceSeries,2,SequenceNumber,15,ExpectedNumber,12,TID,0x00A1.
void CApiDispatcher::LogDroppedPackage(const CFtdcPackage *pPackage, int nTopic,
                                       long long nExpected) {
    WriteLogLine("PackageDropped", [&](FILE *pLog) {
        std::fprintf(pLog, "SequenceSeries,%d,SequenceNumber,%u,ExpectedNumber,%lld,TID,0x%04X",
                     nTopic, pPackage->GetSequenceNumber(), nExpected, pPackage->GetTID());
    });
}

void CApiDispatcher::HandleErrorOnly(const THandlerEntry &entry, CFtdcPackage *pPackage,
                                     CUserApiCallback *pCallback) {
    CFTDOvixRspInfoField rspInfo;
    CFTDOvixRspInfoField *pRspInfo = DecodeRspInfo(pPackage, &rspInfo);
    if (pCallback != nullptr) {
        entry.pInvoke(pCallback, nullptr, pRspInfo, static_cast<int>(pPackage->GetRequestId()),
                      true);
    }
}

void CApiDispatcher::HandleResponse(const THandlerEntry &entry, CFtdcPackage *pPackage,
                                    CUserApiCallback *pCallback) {
    CFTDOvixRspInfoField rspInfo;
    CFTDOvixRspInfoField *pRspInfo = DecodeRspInfo(pPackage, &rspInfo);
    const int nRequestID = static_cast<int>(pPackage->GetRequestId());
    // An answer can be spread over several packages, and its end is known only from the chain flag
    // of the final one.
    const bool bLastPackage = pPackage->GetChain() == FTDC_CHAIN_LAST;
    TRecordBuffer record;
    bool bFound = false;
    for (CFieldIterator it = pPackage->GetFieldIterator(entry.pDescriptor); !it.IsEnd();) {
        DecodeRecord(it, entry.pDescriptor, &record);
        // Moving on before the call lets IsEnd tell whether the record just decoded was the last;
        // the record is already copied out. Three records in the last package give false, false,
        // true; in an earlier package all three give false.
        it.Next();
        if (pCallback != nullptr) {
            entry.pInvoke(pCallback, record.data, pRspInfo, nRequestID, bLastPackage && it.IsEnd());
        }
        WriteLog(entry.pszName, true, pRspInfo, record.data, entry.pDescriptor);
        bFound = true;
    }
    // Lets the application learn that an answer holds no record, or only an error. The last flag
    // is true here whatever the chain flag says.
    if (!bFound && pCallback != nullptr) {
        entry.pInvoke(pCallback, nullptr, pRspInfo, nRequestID, true);
    }
}

void CApiDispatcher::HandleReturn(const THandlerEntry &entry, CFtdcPackage *pPackage, int nTopic,
                                  CUserApiCallback *pCallback) {
    const int nSequenceNo = static_cast<int>(pPackage->GetSequenceNumber());
    if (pCallback != nullptr) {
        // Start and end are reported even when the package holds no record of this type, so the
        // two stay paired.
        pCallback->OnPackageStart(nTopic, nSequenceNo);
    }
    TRecordBuffer record;
    for (CFieldIterator it = pPackage->GetFieldIterator(entry.pDescriptor); !it.IsEnd();
         it.Next()) {
        DecodeRecord(it, entry.pDescriptor, &record);
        // Written and flushed before the call, so the line is there even if the callback never
        // returns.
        WriteLog(entry.pszName, false, nullptr, record.data, entry.pDescriptor);
        if (pCallback != nullptr) {
            entry.pInvoke(pCallback, record.data, nullptr, 0, false);
        }
    }
    if (pCallback != nullptr) {
        pCallback->OnPackageEnd(nTopic, nSequenceNo);
    }
}

void CApiDispatcher::HandleErrorReturn(const THandlerEntry &entry, CFtdcPackage *pPackage,
                                       int nTopic, CUserApiCallback *pCallback) {
    const int nSequenceNo = static_cast<int>(pPackage->GetSequenceNumber());
    if (pCallback != nullptr) {
        pCallback->OnPackageStart(nTopic, nSequenceNo);
    }
    CFTDOvixRspInfoField rspInfo;
    CFTDOvixRspInfoField *pRspInfo = DecodeRspInfo(pPackage, &rspInfo);
    TRecordBuffer record;
    bool bFound = false;
    for (CFieldIterator it = pPackage->GetFieldIterator(entry.pDescriptor); !it.IsEnd();
         it.Next()) {
        DecodeRecord(it, entry.pDescriptor, &record);
        WriteLog(entry.pszName, true, pRspInfo, record.data, entry.pDescriptor);
        if (pCallback != nullptr) {
            entry.pInvoke(pCallback, record.data, pRspInfo, 0, false);
        }
        bFound = true;
    }
    if (pCallback != nullptr) {
        // The error information still has to reach the application when no record came with it,
        // inside the same start and end pair.
        if (!bFound) {
            entry.pInvoke(pCallback, nullptr, pRspInfo, 0, false);
        }
        pCallback->OnPackageEnd(nTopic, nSequenceNo);
    }
}

// If one package sets a member to 10 and the next carries only a field with another member at 5,
// the second callback sees both 10 and 5. The merge is done even without a callback object, so
// that one set later gets complete records.
void CApiDispatcher::HandleMarketDataUpdate(const THandlerEntry &entry, CFtdcPackage *pPackage,
                                            int nTopic, CUserApiCallback *pCallback) {
    CFTDOvixMarketDataUpdateTimeField updateTime;
    std::memset(&updateTime, 0, sizeof(updateTime));
    if (pPackage->GetSingleField(DescriptorOf<CFTDOvixMarketDataUpdateTimeField>(), &updateTime) <
        1) {
        return;  // nothing names the instrument
    }
    // The callback gets a copy: whatever it writes into its record must not
    // change the snapshot.
    CFTDOvixDepthMarketDataField depthMarketData;
    TSnapshot *pSnapshot = FindOrCreateSnapshot(nTopic, updateTime.InstrumentID);
    // Null means that the limit on snapshots is reached. The instrument is then still reported,
    // but with just the values of this package and the rest empty.
    if (pSnapshot != nullptr) {
        MergeUpdate(pPackage, &pSnapshot->depthMarketData);
        depthMarketData = pSnapshot->depthMarketData;
    } else {
        DescriptorOf<CFTDOvixDepthMarketDataField>()->ClearStruct(&depthMarketData);
        MergeUpdate(pPackage, &depthMarketData);
    }
    if (pCallback != nullptr) {
        const int nSequenceNo = static_cast<int>(pPackage->GetSequenceNumber());
        pCallback->OnPackageStart(nTopic, nSequenceNo);
        entry.pInvoke(pCallback, &depthMarketData, nullptr, 0, false);
        pCallback->OnPackageEnd(nTopic, nSequenceNo);
    }
}

// Applies the plans in order to the first field of each type in the package. A field that is
// absent leaves its members in the target as they were.
void CApiDispatcher::MergeUpdate(CFtdcPackage *pPackage, CFTDOvixDepthMarketDataField *pTo) const {
    char *pRecord = reinterpret_cast<char *>(pTo);
    TRecordBuffer partial;
    for (const TMergePlan &plan : m_mergePlans) {
        const CFieldIterator it = pPackage->GetFieldIterator(plan.pDescriptor);
        if (it.RetrieveField(plan.pDescriptor, partial.data) < 1) {
            continue;
        }
        // A short frame: what it does not carry keeps the snapshot's value
        // rather than the empty value of the decode.
        for (const TMergeStep &step : plan.steps) {
            // For a frame of 20 bytes, a member that ends at byte 20 is copied, and one that ends
            // at byte 24 is not.
            if (step.nStreamEnd <= it.GetLength()) {
                std::memcpy(pRecord + step.nToOffset, partial.data + step.nFromOffset, step.nSize);
            }
        }
    }
}

// Orders by topic first, then by instrument id, so topic 2 with "b" comes before topic 3 with "a".
// Both arguments must be whole TSnapshot objects, which is why a search builds a full one as its
// key.
int CApiDispatcher::CompareSnapshots(const void *pFirst, const void *pSecond) {
    const TSnapshot *pA = static_cast<const TSnapshot *>(pFirst);
    const TSnapshot *pB = static_cast<const TSnapshot *>(pSecond);
    if (pA->nTopic != pB->nTopic) {
        return pA->nTopic < pB->nTopic ? -1 : 1;
    }
    // Instrument ids come from the wire and may fill their array without a NUL.
    const int n = std::strncmp(pA->depthMarketData.InstrumentID, pB->depthMarketData.InstrumentID,
                               sizeof(pA->depthMarketData.InstrumentID));
    return n < 0 ? -1 : (n > 0 ? 1 : 0);
}

CApiDispatcher::TSnapshot *CApiDispatcher::FindOrCreateSnapshot(int nTopic,
                                                                const char *pszInstrumentID) {
    TSnapshot key;
    std::memset(&key, 0, sizeof(key));
    key.nTopic = nTopic;
    // Copies the whole array, so the caller must pass one of the full size, not a shorter text.
    std::memcpy(key.depthMarketData.InstrumentID, pszInstrumentID,
                sizeof(key.depthMarketData.InstrumentID));
    const CIndexNode *pNode = m_snapshotIndex.FindFirst(&key);
    if (pNode != nullptr) {
        // The index keeps const pointers, but they point to this object's own modifiable elements,
        // so removing the const is valid.
        return static_cast<TSnapshot *>(const_cast<void *>(pNode->m_pObject));
    }
    // Instrument ids come from the wire; the limit keeps an endless run of new ones from using up
    // memory.
    if (m_snapshots.size() >= static_cast<size_t>(MAX_SNAPSHOTS)) {
        return nullptr;
    }
    // Empty: a double nobody has sent holds "no value", not a price of 0.
    DescriptorOf<CFTDOvixDepthMarketDataField>()->ClearStruct(&key.depthMarketData);
    // ClearStruct has just wiped the id as well. Without this copy the snapshot would be indexed
    // under an empty id and never found again.
    std::memcpy(key.depthMarketData.InstrumentID, pszInstrumentID,
                sizeof(key.depthMarketData.InstrumentID));
    m_snapshots.push_back(key);
    // The index keeps this address, so m_snapshots must be a container whose push_back leaves its
    // elements in place. The topic and id must be set before Insert and keep their values
    // afterwards, since the order of the index rests on them.
    TSnapshot *pSnapshot = &m_snapshots.back();
    m_snapshotIndex.Insert(pSnapshot);
    return pSnapshot;
}

// The partial fields of a market data update are those its package may carry;
// each member goes to the snapshot member of the same name.
void CApiDispatcher::BuildMergePlans() {
    const TPackageDefine *pDefine = FindPackageDefine(TID_RtnMarketDataUpdate);
    if (pDefine == nullptr) {
        DESIGN_ERROR("no package define for market data updates");
    }
    const CFieldDescriptor *pSnapshot = DescriptorOf<CFTDOvixDepthMarketDataField>();
    for (int i = 0; i < pDefine->nFieldCount; i++) {
        TMergePlan plan;
        plan.pDescriptor = pDefine->pFieldUse[i].pDescriptor;
        for (int j = 0; j < plan.pDescriptor->GetMemberCount(); j++) {
            const TFieldMember &from = plan.pDescriptor->GetMember(j);
            const TFieldMember *pTo = FindMember(pSnapshot, from.szName);
            // MergeUpdate copies raw bytes using the source's size, so a different type or size
            // would garble the member or spill into its neighbour. This is found at construction
            // rather than during an update.
            if (pTo == nullptr || pTo->nType != from.nType || pTo->nSize != from.nSize) {
                DESIGN_ERROR("market data member without a like-named snapshot member");
            }
            // The last value is where the member ends in the frame: stream offset 16 and size 8
            // give 24. It is kept apart from the struct offsets, which padding can shift.
            plan.steps.push_back({from.nStructOffset, pTo->nStructOffset, from.nSize,
                                  from.nStreamOffset + from.nSize});
        }
        m_mergePlans.push_back(plan);
    }
}

template <class TWriteItems>
void CApiDispatcher::WriteLogLine(const char *pszName, TWriteItems writeItems) {
    // A first look without the lock, so that with no log open a package costs neither time
    // formatting nor locking.
    if (m_pResponseLog.load() == nullptr) {
        return;
    }
    char szTime[LOG_TIME_TEXT_SIZE];
    FormatLogTime(m_pClock->GetClockSource()->GetWallClockSeconds(), szTime);
    CMutexGuard guard(m_logLock);
    // Read again under the lock, because OpenResponseLog may have closed the first file since the
    // check above.
    FILE *pLog = m_pResponseLog.load();
    if (pLog == nullptr) {
        return;
    }
    std::fprintf(pLog, "%s,%s,", szTime, pszName);
    // Runs with the lock held, so that lines from different threads do not mix; it should do no
    // more than write to the file it is given.
    writeItems(pLog);
    std::fputc('\n', pLog);
    // Hands the line to the operating system at once, so that it survives if the process ends
    // abnormally.
    std::fflush(pLog);
}

void CApiDispatcher::WriteLog(const char *pszName, bool bWithRspInfo,
                              const CFTDOvixRspInfoField *pRspInfo, const void *pRecord,
                              const CFieldDescriptor *pDescriptor) {
    WriteLogLine(pszName, [&](FILE *pLog) {
        if (bWithRspInfo) {
            if (pRspInfo != nullptr) {
                std::fprintf(pLog, "%d,", pRspInfo->ErrorID);
                PrintLogText(pRspInfo->ErrorMsg, sizeof(pRspInfo->ErrorMsg), pLog);
                std::fputc(',', pLog);
            } else {
                // Two empty columns stand for the missing error id and text, so that the record
                // starts at the same column as in lines that have them.
                std::fputs(",,", pLog);
            }
        }
        PrintField(pRecord, pDescriptor, pLog);
    });
}
