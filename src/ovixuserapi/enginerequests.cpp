// The request side of the engine: every request is packed into the one
// request package under the request lock, rate-checked on its series and
// appended to that series' request flow; the login is queued for the worker
// thread, which hands it to the connection.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ftdcprotocol/ftdfields.h"
#include "ftdcprotocol/ftdpackagedefines.h"
#include "network/channel.h"
#include "ovixuserapi/apiversion.h"
#include "ovixuserapi/traderapiengine.h"
#include "platform/osfile.h"
#include "utility/logtime.h"

static const int EVENT_SEND_LOGIN = 0x42001;

template <class TField>
int CTraderApiEngine::Request(const char *pszName, unsigned int nTid, const TField *pField,
                              int nRequestID) {
    const int nSeries = FindPackageDefine(nTid)->nSeries;
    CMutexGuard guard(m_requestLock);
    TField record;
    std::memset(&record, 0, sizeof(record));
    if (pField != nullptr) {
        std::memcpy(&record, pField, sizeof(record));
    }
    m_requestPackage.PreparePackage(nTid, FTDC_CHAIN_LAST, 1);
    m_requestPackage.SetRequestId(static_cast<unsigned int>(nRequestID));
    m_requestPackage.AddField(DescriptorOf<TField>(), &record);
    // The time now, not the loop's, which stands still while a callback runs,
    // and from the monotonic clock, which a change of the system time does
    // not move. A missing record is refused like a request without a connection.
    const int nResult =
        pField != nullptr
            ? SendOnSeries(nSeries, m_pReactor->GetClockSource()->GetMonotonicMilliseconds())
            : -1;
    if (nSeries == DIALOG_SERIES) {
        WriteRequestLog(pszName, nResult, &record, 1, DescriptorOf<TField>());
    }
    return nResult;
}

#define OVIX_ENGINE_REQUEST(name, field)                        \
    int CTraderApiEngine::name(field *pField, int nRequestID) { \
        return Request(#name, TID_##name, pField, nRequestID);  \
    }
#include "ovixuserapi/enginerequests.h"
#undef OVIX_ENGINE_REQUEST

int CTraderApiEngine::SendOnSeries(int nSeries, unsigned int nNowMilliseconds) {
    CLockedCachedFlow *pFlow = nSeries == DIALOG_SERIES ? m_pDialogFlow.get() : m_pQueryFlow.get();
    if (pFlow == nullptr) {
        return -1;
    }
    const int nRate = m_receivers[nSeries]->CheckRate(nNowMilliseconds);
    if (nRate != 0) {
        return nRate;
    }
    m_requestPackage.MakePackage();
    return pFlow->Append(m_requestPackage.Data(), m_requestPackage.Length()) < 0 ? -1 : 0;
}

// The records of a list of instrument ids; empty when the list is refused: a
// null array, a count of 0 or above the most, or an id that is null or leaves
// no room for its terminating zero.
static std::vector<CFTDOvixSpecificInstrumentField> InstrumentRecords(
    const char *const ppInstrumentID[], int nCount) {
    std::vector<CFTDOvixSpecificInstrumentField> records;
    if (ppInstrumentID == nullptr || nCount < 1 || nCount > CTraderApiEngine::MAX_INSTRUMENTS) {
        return records;
    }
    records.resize(static_cast<size_t>(nCount));
    for (int i = 0; i < nCount; i++) {
        const char *pszId = ppInstrumentID[i];
        CFTDOvixSpecificInstrumentField &record = records[static_cast<size_t>(i)];
        std::memset(&record, 0, sizeof(record));
        size_t nLength = 0;
        while (pszId != nullptr && nLength < sizeof(record.InstrumentID) &&
               pszId[nLength] != '\0') {
            nLength++;
        }
        if (pszId == nullptr || nLength == sizeof(record.InstrumentID)) {
            records.clear();
            break;
        }
        std::memcpy(record.InstrumentID, pszId, nLength);
    }
    return records;
}

int CTraderApiEngine::ReqSubMarketData(const char *const ppInstrumentID[], int nCount) {
    return RequestInstruments("ReqSubMarketData", TID_ReqSubMarketData, ppInstrumentID, nCount);
}

int CTraderApiEngine::ReqUnSubMarketData(const char *const ppInstrumentID[], int nCount) {
    return RequestInstruments("ReqUnSubMarketData", TID_ReqUnSubMarketData, ppInstrumentID, nCount);
}

// A refused list is logged without records.
int CTraderApiEngine::RequestInstruments(const char *pszName, unsigned int nTid,
                                         const char *const ppInstrumentID[], int nCount) {
    const std::vector<CFTDOvixSpecificInstrumentField> records =
        InstrumentRecords(ppInstrumentID, nCount);
    CMutexGuard guard(m_requestLock);
    const int nResult = records.empty()
                            ? -1
                            : SendChain(nTid, records.data(), nCount,
                                        m_pReactor->GetClockSource()->GetMonotonicMilliseconds());
    WriteRequestLog(pszName, nResult, records.data(), static_cast<int>(records.size()),
                    DescriptorOf<CFTDOvixSpecificInstrumentField>());
    return nResult;
}

int CTraderApiEngine::SendChain(unsigned int nTid, const CFTDOvixSpecificInstrumentField *pRecords,
                                int nCount, unsigned int nNowMilliseconds) {
    if (m_pDialogFlow == nullptr) {
        return -1;
    }
    const int nRate = m_receivers[DIALOG_SERIES]->CheckRate(nNowMilliseconds);
    if (nRate != 0) {
        return nRate;
    }
    // Each package takes the records that fit it; the last ends the chain.
    std::vector<char> packages;
    std::vector<int> lengths;
    for (int i = 0; i < nCount;) {
        m_requestPackage.PreparePackage(nTid, FTDC_CHAIN_CONTINUE, 1);
        const int nFirst = i;
        while (i < nCount &&
               m_requestPackage.AddField(DescriptorOf<CFTDOvixSpecificInstrumentField>(),
                                         &pRecords[i]) >= 0) {
            i++;
        }
        if (i == nFirst) {
            return -1;  // a record that no package holds
        }
        m_requestPackage.SetChain(i == nCount ? FTDC_CHAIN_LAST : FTDC_CHAIN_CONTINUE);
        m_requestPackage.MakePackage();
        packages.insert(packages.end(), m_requestPackage.Data(),
                        m_requestPackage.Data() + m_requestPackage.Length());
        lengths.push_back(m_requestPackage.Length());
    }
    const int nPackages = static_cast<int>(lengths.size());
    return m_pDialogFlow->AppendAll(packages.data(), lengths.data(), nPackages) < 0 ? -1 : 0;
}

void CTraderApiEngine::WriteRequestLog(const char *pszName, int nResult, const void *pRecords,
                                       int nRecords, const CFieldDescriptor *pDescriptor) {
    if (m_pRequestLog == nullptr) {
        return;
    }
    char szTime[LOG_TIME_TEXT_SIZE];
    FormatLogTime(m_pReactor->GetClockSource()->GetWallClockSeconds(), szTime);
    std::fprintf(m_pRequestLog, "%s,%s,%d,", szTime, pszName, nResult);
    for (int i = 0; i < nRecords; i++) {
        PrintField(static_cast<const char *>(pRecords) + i * pDescriptor->GetStructSize(),
                   pDescriptor, m_pRequestLog);
    }
    std::fputc('\n', m_pRequestLog);
    std::fflush(m_pRequestLog);
}

int CTraderApiEngine::OpenRequestLog(const char *pszFileName) {
    // Opened before the request lock is taken, so that an open that waits
    // (a FIFO without a reader) holds up no request.
    FILE *pNew = pszFileName != nullptr ? OsOpenFile(pszFileName, "ab") : nullptr;
    FILE *pOld = nullptr;
    {
        CMutexGuard guard(m_requestLock);
        pOld = m_pRequestLog;
        m_pRequestLog = pNew;
    }
    if (pOld != nullptr) {
        std::fclose(pOld);
    }
    return pNew != nullptr ? 0 : -1;
}

// Copies at most nSize - 1 characters and always terminates.
static void CopyText(char *pszTo, size_t nSize, const char *pszFrom) {
    const size_t nLength = std::min(std::strlen(pszFrom), nSize - 1);
    std::memcpy(pszTo, pszFrom, nLength);
    pszTo[nLength] = '\0';
}

int CTraderApiEngine::ReqUserLogin(CFTDOvixReqUserLoginField *pField, int nRequestID) {
    if (pField == nullptr) {
        return -1;
    }
    CMutexGuard guard(m_requestLock);
    const unsigned int nSessionId = m_nSessionId;
    if (nSessionId == 0) {
        return -1;
    }
    TPendingLogin pending;
    std::memcpy(&pending.login, pField, sizeof(pending.login));
    pending.nRequestID = nRequestID;
    pending.nSessionId = nSessionId;
    CFTDOvixReqUserLoginField &login = pending.login;
    if (m_bTopicSubscribed) {
        CopyText(login.TradingDay, sizeof(login.TradingDay), m_resumeFile.GetTradingDay());
        login.DataCenterID = m_resumeFile.GetDataCenterID();
    }
    CopyText(login.InterfaceProductInfo, sizeof(login.InterfaceProductInfo), API_VERSION_TEXT);
    std::snprintf(login.ProtocolInfo, sizeof(login.ProtocolInfo), "FTDC %d",
                  m_requestPackage.GetVersion());
    m_requestPackage.SetVersion(1);  // as a prepared login package leaves it
    // The session belongs to the worker thread: the login is queued for it
    // and sent from there (the event wakes it), and the caller never waits.
    m_pendingLogins.push_back(pending);
    if (!PostEvent(EVENT_SEND_LOGIN, 0, nullptr)) {
        m_pendingLogins.pop_back();
        return -1;
    }
    return 0;
}

void CTraderApiEngine::SendPendingLogins() {
    std::vector<TPendingLogin> logins;
    {
        CMutexGuard guard(m_requestLock);
        logins.swap(m_pendingLogins);
    }
    for (TPendingLogin &pending : logins) {
        SendLogin(&pending);
    }
}

// A login whose session has ended meanwhile is dropped, like the requests
// queued for it.
void CTraderApiEngine::SendLogin(TPendingLogin *pPending) {
    CFtdcSession *pSession = static_cast<CFtdcSession *>(GetSession(pPending->nSessionId));
    if (pSession == nullptr) {
        return;
    }
    CFTDOvixReqUserLoginField *pLogin = &pPending->login;
    const char *pszLocal = pSession->GetChannel()->GetLocalName();
    CopyText(pLogin->IPAddress, sizeof(pLogin->IPAddress), pszLocal);
    const std::string mac = m_macAddresses.Get(pszLocal);
    if (!mac.empty()) {
        CopyText(pLogin->MacAddress, sizeof(pLogin->MacAddress), mac.c_str());
    }
    m_loginPackage.PreparePackage(TID_ReqUserLogin, FTDC_CHAIN_LAST, 1);
    m_loginPackage.SetRequestId(static_cast<unsigned int>(pPending->nRequestID));
    m_loginPackage.AddField(DescriptorOf<CFTDOvixReqUserLoginField>(), pLogin);
    m_restartedSeries.clear();
    {
        CMutexGuard guard(m_requestLock);
        for (auto &entry : m_receivers) {
            // A topic subscribed after this session was made starts with the next one.
            if (!pSession->GetFtdcProtocol()->HasSubscriber(static_cast<uint16_t>(entry.first))) {
                continue;
            }
            const int nResumeType = entry.second->GetResumeType();
            CFTDOvixDisseminationField start = {entry.first, 0};
            start.SequenceNo = nResumeType == 0   ? 0
                               : nResumeType == 2 ? -1
                                                  : entry.second->GetReceivedCount();
            m_loginPackage.AddField(DescriptorOf<CFTDOvixDisseminationField>(), &start);
            if (nResumeType == 0) {
                m_restartedSeries.push_back(static_cast<uint16_t>(entry.first));
            }
        }
    }
    pSession->SendPackage(&m_loginPackage);
}

int CTraderApiEngine::HandleEvent(int nEventId, int nParam, void *pParam) {
    if (nEventId == EVENT_SEND_LOGIN) {
        SendPendingLogins();
        return 0;
    }
    return CNameServerSessionFactory::HandleEvent(nEventId, nParam, pParam);
}
