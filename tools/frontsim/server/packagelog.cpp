/*
 * Turns packages and free notes into lines of text on a stdio stream. Package looks up the TID
 * twice: a local table gives the name, and FindPackageDefine gives the struct types by which the
 * fields are decoded. Either lookup may fail and the line is still written, with less detail. Time
 * opens each line and leaves it unfinished; Package or Note then adds the rest, the newline and
 * the flush. A line is thus built from several writes, so calls must not overlap.
 */
#include "packagelog.h"

#include <vector>

#include "ftdcprotocol/ftdcpackage.h"
#include "ftdcprotocol/ftdpackagedefines.h"
#include "platform/osclock.h"

namespace {

struct TTidName {
    unsigned int nTid;
    const char *pszName;
};

// Searched from the top by TidName, so the order of entries carries no meaning. A TID without an
// entry is still logged, as "unknown" with its number in hex, so a new TID needs a line here only
// to be readable.
const TTidName TID_NAMES[] = {
    {TID_RspError, "RspError"},
    {TID_ReqUserLogin, "ReqUserLogin"},
    {TID_RspUserLogin, "RspUserLogin"},
    {TID_ReqUserLogout, "ReqUserLogout"},
    {TID_RspUserLogout, "RspUserLogout"},
    {TID_ReqUserPasswordUpdate, "ReqUserPasswordUpdate"},
    {TID_RspUserPasswordUpdate, "RspUserPasswordUpdate"},
    {TID_ReqForceUserExit, "ReqForceUserExit"},
    {TID_RspForceUserExit, "RspForceUserExit"},
    {TID_ReqForceUserLogout, "ReqForceUserLogout"},
    {TID_RspForceUserLogout, "RspForceUserLogout"},
    {TID_ReqDumpMemDb, "ReqDumpMemDb"},
    {TID_ReqOrderInsert, "ReqOrderInsert"},
    {TID_RspOrderInsert, "RspOrderInsert"},
    {TID_ReqOrderAction, "ReqOrderAction"},
    {TID_RspOrderAction, "RspOrderAction"},
    {TID_ReqQuoteInsert, "ReqQuoteInsert"},
    {TID_RspQuoteInsert, "RspQuoteInsert"},
    {TID_ReqQuoteAction, "ReqQuoteAction"},
    {TID_RspQuoteAction, "RspQuoteAction"},
    {TID_ReqForQuote, "ReqForQuote"},
    {TID_RspForQuote, "RspForQuote"},
    {TID_ReqMarginCombAction, "ReqMarginCombAction"},
    {TID_RspMarginCombAction, "RspMarginCombAction"},
    {TID_RtnFlowMessageCancel, "RtnFlowMessageCancel"},
    {TID_RtnDisseminationStart, "RtnDisseminationStart"},
    {TID_RtnTrade, "RtnTrade"},
    {TID_RtnOrder, "RtnOrder"},
    {TID_ErrRtnOrderInsert, "ErrRtnOrderInsert"},
    {TID_ErrRtnOrderAction, "ErrRtnOrderAction"},
    {TID_RtnInstrumentStatus, "RtnInstrumentStatus"},
    {TID_RtnInvestorAccountDeposit, "RtnInvestorAccountDeposit"},
    {TID_RtnQuote, "RtnQuote"},
    {TID_ErrRtnQuoteInsert, "ErrRtnQuoteInsert"},
    {TID_RtnForQuote, "RtnForQuote"},
    {TID_RtnMarginCombinationLeg, "RtnMarginCombinationLeg"},
    {TID_RtnMarginCombAction, "RtnMarginCombAction"},
    {TID_ReqQryOrder, "ReqQryOrder"},
    {TID_RspQryOrder, "RspQryOrder"},
    {TID_ReqQryTrade, "ReqQryTrade"},
    {TID_RspQryTrade, "RspQryTrade"},
    {TID_ReqQryUserInvestor, "ReqQryUserInvestor"},
    {TID_RspQryUserInvestor, "RspQryUserInvestor"},
    {TID_ReqQryTradingCode, "ReqQryTradingCode"},
    {TID_RspQryTradingCode, "RspQryTradingCode"},
    {TID_ReqQryInvestorAccount, "ReqQryInvestorAccount"},
    {TID_RspQryInvestorAccount, "RspQryInvestorAccount"},
    {TID_ReqQryInstrument, "ReqQryInstrument"},
    {TID_RspQryInstrument, "RspQryInstrument"},
    {TID_ReqQryExchange, "ReqQryExchange"},
    {TID_RspQryExchange, "RspQryExchange"},
    {TID_ReqQryInvestorPosition, "ReqQryInvestorPosition"},
    {TID_RspQryInvestorPosition, "RspQryInvestorPosition"},
    {TID_ReqSubscribeTopic, "ReqSubscribeTopic"},
    {TID_RspSubscribeTopic, "RspSubscribeTopic"},
    {TID_ReqQryComplianceParam, "ReqQryComplianceParam"},
    {TID_RspQryComplianceParam, "RspQryComplianceParam"},
    {TID_ReqQryTopic, "ReqQryTopic"},
    {TID_RspQryTopic, "RspQryTopic"},
    {TID_ReqQryUser, "ReqQryUser"},
    {TID_RspQryUser, "RspQryUser"},
    {TID_ReqQryInvestorFee, "ReqQryInvestorFee"},
    {TID_RspQryInvestorFee, "RspQryInvestorFee"},
    {TID_ReqQryInvestorMargin, "ReqQryInvestorMargin"},
    {TID_RspQryInvestorMargin, "RspQryInvestorMargin"},
    {TID_ReqQryInvestorCombPosition, "ReqQryInvestorCombPosition"},
    {TID_RspQryInvestorCombPosition, "RspQryInvestorCombPosition"},
    {TID_ReqQryInvestorLegPosition, "ReqQryInvestorLegPosition"},
    {TID_RspQryInvestorLegPosition, "RspQryInvestorLegPosition"},
    {TID_ReqQryExchangeRate, "ReqQryExchangeRate"},
    {TID_RspQryExchangeRate, "RspQryExchangeRate"},
    {TID_RtnMarketDataUpdate, "RtnMarketDataUpdate"},
    {TID_RtnDepthMarketData, "RtnDepthMarketData"},
    {TID_ReqSubMarketData, "ReqSubMarketData"},
    {TID_RspSubMarketData, "RspSubMarketData"},
    {TID_ReqUnSubMarketData, "ReqUnSubMarketData"},
    {TID_RspUnSubMarketData, "RspUnSubMarketData"},
};

}  // namespace

// Returns a string literal, which the caller need not free or copy. Callers must check for null
// before printing, since passing null to %s is undefined.
const char *TidName(unsigned int nTid) {
    for (const TTidName &entry : TID_NAMES) {
        if (entry.nTid == nTid) {
            return entry.pszName;
        }
    }
    return nullptr;
}

void CPackageLog::Time() {
    unsigned int nSeconds = 0;
    int nMilliseconds = 0;
    OsWallClock(&nSeconds, &nMilliseconds);
    const OsLocalTime time = OsLocalTimeOf(nSeconds);
    std::fprintf(m_pFile, "%02d:%02d:%02d.%03d ", time.nHour, time.nMinute, time.nSecond,
                 nMilliseconds);
}

void CPackageLog::Package(const char *pszDirection, const std::string &sWhere,
                          const CFtdcPackage &package) {
    const TFtdcPackageHeader &header = package.GetHeader();
    const char *pszName = TidName(header.TransactionId);
    Time();
    // The number in hex is printed beside the name, so an unknown TID can still be told apart. A
    // chain byte of zero is shown as '?', because %c would otherwise put a NUL character into the
    // text log.
    std::fprintf(m_pFile, "%s %s %s(0x%04X) series %u number %u request %u chain %c", pszDirection,
                 sWhere.c_str(), pszName != nullptr ? pszName : "unknown", header.TransactionId,
                 header.SequenceSeries, header.SequenceNumber, header.RequestId,
                 header.Chain != 0 ? header.Chain : '?');
    // May be null for a TID without a definition; the loop below tests for that, and every field
    // then falls to the bracketed form.
    const TPackageDefine *pDefine = FindPackageDefine(header.TransactionId);
    // Declared outside the loop so that its memory is reused from one field to the next.
    std::vector<char> record;
    for (CFieldIterator it = package.GetFieldIterator(); !it.IsEnd(); it.Next()) {
        const CFieldDescriptor *pType = nullptr;
        // The type is sought only among the fields that this package's definition lists. A field
        // id that is absent there is treated as unknown, even if another package defines it.
        for (int i = 0; pDefine != nullptr && i < pDefine->nFieldCount; i++) {
            if (pDefine->pFieldUse[i].wFid == it.GetFid()) {
                pType = pDefine->pFieldUse[i].pDescriptor;
                break;
            }
        }
        std::fputc(' ', m_pFile);
        if (pType == nullptr) {
            // Without a descriptor the bytes cannot be interpreted, so only the id and length are
            // logged and the loop goes on to the next field.
            std::fprintf(m_pFile, "[field 0x%04X, %u bytes]", it.GetFid(), it.GetLength());
            continue;
        }
        // Sizes the buffer for this type and zeroes all of it, so nothing of the previous field's
        // record can show up in this one.
        record.assign(static_cast<size_t>(pType->GetStructSize()), 0);
        it.RetrieveField(pType, record.data());
        PrintField(record.data(), pType, m_pFile);
    }
    std::fputc('\n', m_pFile);
    // Hands the finished line to the system, so it outlives a crash of the process.
    std::fflush(m_pFile);
}

// The text goes through %s, so a percent sign in it is harmless. A newline inside it would start a
// second line without a time.
void CPackageLog::Note(const std::string &sText) {
    Time();
    std::fprintf(m_pFile, "%s\n", sText.c_str());
    std::fflush(m_pFile);
}
