/*
 * Holds the static catalogue of package types: for each transaction id, the series it belongs to
 * and the records it carries, with a minimum and maximum count for each record. The USE_ arrays
 * list the records of one package type, and PACKAGE_DEFINES ties each array to its TID_ constant
 * and series. FindPackageDefine searches that table by binary search, so its entries must stand in
 * ascending order of transaction id. Nothing here is changed at run time, and callers receive
 * pointers into the tables, not copies.
 */
#include "ftdcprotocol/ftdpackagedefines.h"

#include <algorithm>
#include <iterator>

#include "ftdcprotocol/ftdfields.h"

// Builds one TFieldUse in the order FID, descriptor, minimum, maximum. Only the address of the
// descriptor is taken, so these arrays do not depend on ftdfields.cpp having constructed it yet;
// code that reads through the pointer does. A record name without an entry in the field catalogue
// fails to compile.
#define OVIX_USE(name, min, max)                                         \
    {                                                                    \
        CFieldDescribe<CFTDOvix##name##Field>::FID,                      \
            &CFieldDescribe<CFTDOvix##name##Field>::m_Describe, min, max \
    }

// Minimum and maximum of 1 mean exactly one such record in the package.
static const TFieldUse USE_RspError[] = {OVIX_USE(RspInfo, 1, 1)};
// The login record is required once, while a minimum of 0 makes the Dissemination records
// optional: a login without any of them is within the bounds, and so is one with several.
static const TFieldUse USE_ReqUserLogin[] = {OVIX_USE(ReqUserLogin, 1, 1),
                                             OVIX_USE(Dissemination, 0, 1000)};
// Here the login record may repeat but RspInfo may not, so a package with three RspUserLogin
// records still has a single RspInfo.
static const TFieldUse USE_RspUserLogin[] = {OVIX_USE(RspUserLogin, 1, 1000),
                                             OVIX_USE(RspInfo, 1, 1)};
static const TFieldUse USE_ReqUserLogout[] = {OVIX_USE(ReqUserLogout, 1, 1)};
static const TFieldUse USE_RspUserLogout[] = {OVIX_USE(RspUserLogout, 1, 1),
                                              OVIX_USE(RspInfo, 1, 1)};
static const TFieldUse USE_ReqUserPasswordUpdate[] = {OVIX_USE(UserPasswordUpdate, 1, 1)};
static const TFieldUse USE_RspUserPasswordUpdate[] = {OVIX_USE(UserPasswordUpdate, 1, 1),
                                                      OVIX_USE(RspInfo, 1, 1)};
static const TFieldUse USE_ReqForceUserExit[] = {OVIX_USE(ForceUserExit, 1, 1)};
static const TFieldUse USE_RspForceUserExit[] = {OVIX_USE(ForceUserExit, 1, 1),
                                                 OVIX_USE(RspInfo, 1, 1)};
// Forced logout has no record of its own and uses ForceUserExit, as the forced exit does. The FID
// therefore does not tell the two packages apart; the transaction id must.
static const TFieldUse USE_ReqForceUserLogout[] = {OVIX_USE(ForceUserExit, 1, 1)};
static const TFieldUse USE_RspForceUserLogout[] = {OVIX_USE(ForceUserExit, 1, 1),
                                                   OVIX_USE(RspInfo, 1, 1)};
// This request has no response entry in the table, unlike the requests around it.
static const TFieldUse USE_ReqDumpMemDb[] = {OVIX_USE(MemDb, 1, 1)};
static const TFieldUse USE_ReqOrderInsert[] = {OVIX_USE(InputOrder, 1, 1)};
static const TFieldUse USE_RspOrderInsert[] = {OVIX_USE(InputOrder, 1, 1), OVIX_USE(RspInfo, 1, 1)};
// An action package may hold many records, whereas an insert holds exactly one. Code that reads
// actions has to iterate, since GetSingleField would decode only the first.
static const TFieldUse USE_ReqOrderAction[] = {OVIX_USE(OrderAction, 1, 1000)};
// Each record has its own bounds and nothing links the two counts: three OrderAction records with
// one RspInfo fit this entry as well as three with three.
static const TFieldUse USE_RspOrderAction[] = {OVIX_USE(OrderAction, 1, 1000),
                                               OVIX_USE(RspInfo, 1, 1000)};
static const TFieldUse USE_ReqQuoteInsert[] = {OVIX_USE(InputQuote, 1, 1)};
static const TFieldUse USE_RspQuoteInsert[] = {OVIX_USE(InputQuote, 1, 1), OVIX_USE(RspInfo, 1, 1)};
static const TFieldUse USE_ReqQuoteAction[] = {OVIX_USE(QuoteAction, 1, 1000)};
static const TFieldUse USE_RspQuoteAction[] = {OVIX_USE(QuoteAction, 1, 1000),
                                               OVIX_USE(RspInfo, 1, 1000)};
// The ReqForQuote record serves the request, the response and the RtnForQuote notice. The response
// adds RspInfo to it.
static const TFieldUse USE_ReqForQuote[] = {OVIX_USE(ReqForQuote, 1, 1)};
static const TFieldUse USE_RspForQuote[] = {OVIX_USE(ReqForQuote, 1, 1), OVIX_USE(RspInfo, 1, 1)};
static const TFieldUse USE_ReqMarginCombAction[] = {OVIX_USE(InputMarginCombAction, 1, 1)};
static const TFieldUse USE_RspMarginCombAction[] = {OVIX_USE(InputMarginCombAction, 1, 1),
                                                    OVIX_USE(RspInfo, 1, 1)};
// With a minimum of 0 and no other record listed, a package without any field frame is within the
// bounds here, so a reader must accept an iterator that is at its end from the start.
static const TFieldUse USE_RtnFlowMessageCancel[] = {OVIX_USE(FlowMessageCancel, 0, 1000)};
static const TFieldUse USE_RtnDisseminationStart[] = {OVIX_USE(Dissemination, 0, 1000)};
// A trade notice carries one Trade record, but the answer to a trade query uses the same record up
// to 1000 times. The same holds for Order in RtnOrder and RspQryOrder.
static const TFieldUse USE_RtnTrade[] = {OVIX_USE(Trade, 1, 1)};
static const TFieldUse USE_RtnOrder[] = {OVIX_USE(Order, 1, 1)};
static const TFieldUse USE_ErrRtnOrderInsert[] = {OVIX_USE(InputOrder, 1, 1),
                                                  OVIX_USE(RspInfo, 1, 1)};
// Exactly one action per error notice, although the response to the same request, RspOrderAction,
// allows up to 1000.
static const TFieldUse USE_ErrRtnOrderAction[] = {OVIX_USE(OrderAction, 1, 1),
                                                  OVIX_USE(RspInfo, 1, 1)};
static const TFieldUse USE_RtnInstrumentStatus[] = {OVIX_USE(InstrumentStatus, 1, 1000)};
static const TFieldUse USE_RtnInvestorAccountDeposit[] = {
    OVIX_USE(InvestorAccountDepositRes, 1, 1)};
// The notice has a record type of its own, where the quote insert request, response and error
// notice share InputQuote.
static const TFieldUse USE_RtnQuote[] = {OVIX_USE(RtnQuote, 1, 1)};
static const TFieldUse USE_ErrRtnQuoteInsert[] = {OVIX_USE(InputQuote, 1, 1),
                                                  OVIX_USE(RspInfo, 1, 1)};
static const TFieldUse USE_RtnForQuote[] = {OVIX_USE(ReqForQuote, 1, 1)};
static const TFieldUse USE_RtnMarginCombinationLeg[] = {OVIX_USE(MarginCombinationLeg, 1, 1000)};
// Shares its record with the request and the response, but carries no RspInfo.
static const TFieldUse USE_RtnMarginCombAction[] = {OVIX_USE(InputMarginCombAction, 1, 1)};
// Queries follow one pattern from here on: the request has its criteria record exactly once, and
// the answer has result records followed by RspInfo.
static const TFieldUse USE_ReqQryOrder[] = {OVIX_USE(QryOrder, 1, 1)};
// The minimum of 1 applies to the result record too, so an answer with RspInfo alone lies outside
// these bounds.
static const TFieldUse USE_RspQryOrder[] = {OVIX_USE(Order, 1, 1000), OVIX_USE(RspInfo, 1, 1000)};
static const TFieldUse USE_ReqQryTrade[] = {OVIX_USE(QryTrade, 1, 1)};
static const TFieldUse USE_RspQryTrade[] = {OVIX_USE(Trade, 1, 1000), OVIX_USE(RspInfo, 1, 1000)};
static const TFieldUse USE_ReqQryUserInvestor[] = {OVIX_USE(QryUserInvestor, 1, 1)};
static const TFieldUse USE_RspQryUserInvestor[] = {OVIX_USE(RspUserInvestor, 1, 1000),
                                                   OVIX_USE(RspInfo, 1, 1000)};
static const TFieldUse USE_ReqQryTradingCode[] = {OVIX_USE(QryTradingCode, 1, 1)};
static const TFieldUse USE_RspQryTradingCode[] = {OVIX_USE(RspTradingCode, 1, 1000),
                                                  OVIX_USE(RspInfo, 1, 1000)};
static const TFieldUse USE_ReqQryInvestorAccount[] = {OVIX_USE(QryInvestorAccount, 1, 1)};
static const TFieldUse USE_RspQryInvestorAccount[] = {OVIX_USE(RspInvestorAccount, 1, 1000),
                                                      OVIX_USE(RspInfo, 1, 1000)};
static const TFieldUse USE_ReqQryInstrument[] = {OVIX_USE(QryInstrument, 1, 1)};
static const TFieldUse USE_RspQryInstrument[] = {OVIX_USE(RspInstrument, 1, 1000),
                                                 OVIX_USE(RspInfo, 1, 1000)};
static const TFieldUse USE_ReqQryExchange[] = {OVIX_USE(QryExchange, 1, 1)};
static const TFieldUse USE_RspQryExchange[] = {OVIX_USE(RspExchange, 1, 1000),
                                               OVIX_USE(RspInfo, 1, 1000)};
static const TFieldUse USE_ReqQryInvestorPosition[] = {OVIX_USE(QryInvestorPosition, 1, 1)};
static const TFieldUse USE_RspQryInvestorPosition[] = {OVIX_USE(RspInvestorPosition, 1, 1000),
                                                       OVIX_USE(RspInfo, 1, 1000)};
// Subscribing may name no topic at all or many of them, while ReqQryTopic below uses the same
// Dissemination record exactly once.
static const TFieldUse USE_ReqSubscribeTopic[] = {OVIX_USE(Dissemination, 0, 1000)};
static const TFieldUse USE_RspSubscribeTopic[] = {OVIX_USE(Dissemination, 0, 1000),
                                                  OVIX_USE(RspInfo, 1, 1)};
static const TFieldUse USE_ReqQryComplianceParam[] = {OVIX_USE(QryComplianceParam, 1, 1)};
static const TFieldUse USE_RspQryComplianceParam[] = {OVIX_USE(RspComplianceParam, 1, 1000),
                                                      OVIX_USE(RspInfo, 1, 1000)};
static const TFieldUse USE_ReqQryTopic[] = {OVIX_USE(Dissemination, 1, 1)};
static const TFieldUse USE_RspQryTopic[] = {OVIX_USE(Dissemination, 1, 1), OVIX_USE(RspInfo, 1, 1)};
static const TFieldUse USE_ReqQryUser[] = {OVIX_USE(QryUser, 1, 1)};
// From this query answer on, RspInfo appears exactly once however many results there are; the
// answers listed earlier for orders, trades or positions let it repeat.
static const TFieldUse USE_RspQryUser[] = {OVIX_USE(User, 1, 1000), OVIX_USE(RspInfo, 1, 1)};
static const TFieldUse USE_ReqQryInvestorFee[] = {OVIX_USE(QryInvestorFee, 1, 1)};
static const TFieldUse USE_RspQryInvestorFee[] = {OVIX_USE(InvestorFee, 1, 1000),
                                                  OVIX_USE(RspInfo, 1, 1)};
static const TFieldUse USE_ReqQryInvestorMargin[] = {OVIX_USE(QryInvestorMargin, 1, 1)};
static const TFieldUse USE_RspQryInvestorMargin[] = {OVIX_USE(InvestorMargin, 1, 1000),
                                                     OVIX_USE(RspInfo, 1, 1)};
static const TFieldUse USE_ReqQryInvestorCombPosition[] = {OVIX_USE(QryInvestorCombPosition, 1, 1)};
static const TFieldUse USE_RspQryInvestorCombPosition[] = {
    OVIX_USE(RspInvestorCombPosition, 1, 1000), OVIX_USE(RspInfo, 1, 1)};
static const TFieldUse USE_ReqQryInvestorLegPosition[] = {OVIX_USE(QryInvestorLegPosition, 1, 1)};
static const TFieldUse USE_RspQryInvestorLegPosition[] = {OVIX_USE(RspInvestorLegPosition, 1, 1000),
                                                          OVIX_USE(RspInfo, 1, 1)};
static const TFieldUse USE_ReqQryExchangeRate[] = {OVIX_USE(QryExchangeRate, 1, 1)};
static const TFieldUse USE_RspQryExchangeRate[] = {OVIX_USE(RspExchangeRate, 1, 1000),
                                                   OVIX_USE(RspInfo, 1, 1)};
// An update is made of parts: eight optional records, each at most once, and the update time,
// which is required. A package may hold just MarketDataBestPrice and MarketDataUpdateTime, two
// frames, and the largest has nine. A reader must cope with absent parts, for which GetSingleField
// returns 0 and leaves the record as it was.
static const TFieldUse USE_RtnMarketDataUpdate[] = {
    OVIX_USE(MarketDataBase, 0, 1),      OVIX_USE(MarketDataStatic, 0, 1),
    OVIX_USE(MarketDataLastMatch, 0, 1), OVIX_USE(MarketDataBestPrice, 0, 1),
    OVIX_USE(MarketDataBid23, 0, 1),     OVIX_USE(MarketDataAsk23, 0, 1),
    OVIX_USE(MarketDataBid45, 0, 1),     OVIX_USE(MarketDataAsk45, 0, 1),
    OVIX_USE(MarketDataUpdateTime, 1, 1)};
// In contrast to the update in parts, this package repeats one record type, up to 1000 times.
static const TFieldUse USE_RtnDepthMarketData[] = {OVIX_USE(DepthMarketData, 1, 1000)};
// Subscribing and unsubscribing, requests and responses alike, list SpecificInstrument records, so
// one package can cover many instruments and only the transaction id shows the direction.
static const TFieldUse USE_ReqSubMarketData[] = {OVIX_USE(SpecificInstrument, 1, 1000)};
static const TFieldUse USE_RspSubMarketData[] = {OVIX_USE(SpecificInstrument, 1, 1000),
                                                 OVIX_USE(RspInfo, 1, 1)};
static const TFieldUse USE_ReqUnSubMarketData[] = {OVIX_USE(SpecificInstrument, 1, 1000)};
static const TFieldUse USE_RspUnSubMarketData[] = {OVIX_USE(SpecificInstrument, 1, 1000),
                                                   OVIX_USE(RspInfo, 1, 1)};
// Pastes the name onto TID_ and USE_, so both must exist under the same spelling. The count comes
// from std::size, which follows the array by itself when a record is added to it.
#define OVIX_PACKAGE(name, series) \
    { TID_##name, series, static_cast<int>(std::size(USE_##name)), USE_##name }

// Must stay sorted by the value of the TID_ constants, not by name or topic: an entry out of place
// can make FindPackageDefine miss it or its neighbours. Requests name their series as a number: 0
// for the login alone, 4 for the ReqQry queries and 1 for the other requests. Responses, error
// notices and returns are marked FROM_FRONT instead.
static const TPackageDefine PACKAGE_DEFINES[] = {
    OVIX_PACKAGE(RspError, FROM_FRONT),
    OVIX_PACKAGE(ReqUserLogin, 0),
    OVIX_PACKAGE(RspUserLogin, FROM_FRONT),
    OVIX_PACKAGE(ReqUserLogout, 1),
    OVIX_PACKAGE(RspUserLogout, FROM_FRONT),
    OVIX_PACKAGE(ReqUserPasswordUpdate, 1),
    OVIX_PACKAGE(RspUserPasswordUpdate, FROM_FRONT),
    OVIX_PACKAGE(ReqForceUserExit, 1),
    OVIX_PACKAGE(RspForceUserExit, FROM_FRONT),
    OVIX_PACKAGE(ReqForceUserLogout, 1),
    OVIX_PACKAGE(RspForceUserLogout, FROM_FRONT),
    OVIX_PACKAGE(ReqDumpMemDb, 1),
    OVIX_PACKAGE(ReqOrderInsert, 1),
    OVIX_PACKAGE(RspOrderInsert, FROM_FRONT),
    OVIX_PACKAGE(ReqOrderAction, 1),
    OVIX_PACKAGE(RspOrderAction, FROM_FRONT),
    OVIX_PACKAGE(ReqQuoteInsert, 1),
    OVIX_PACKAGE(RspQuoteInsert, FROM_FRONT),
    OVIX_PACKAGE(ReqQuoteAction, 1),
    OVIX_PACKAGE(RspQuoteAction, FROM_FRONT),
    OVIX_PACKAGE(ReqForQuote, 1),
    OVIX_PACKAGE(RspForQuote, FROM_FRONT),
    OVIX_PACKAGE(ReqMarginCombAction, 1),
    OVIX_PACKAGE(RspMarginCombAction, FROM_FRONT),
    OVIX_PACKAGE(RtnFlowMessageCancel, FROM_FRONT),
    OVIX_PACKAGE(RtnDisseminationStart, FROM_FRONT),
    OVIX_PACKAGE(RtnTrade, FROM_FRONT),
    OVIX_PACKAGE(RtnOrder, FROM_FRONT),
    OVIX_PACKAGE(ErrRtnOrderInsert, FROM_FRONT),
    OVIX_PACKAGE(ErrRtnOrderAction, FROM_FRONT),
    OVIX_PACKAGE(RtnInstrumentStatus, FROM_FRONT),
    OVIX_PACKAGE(RtnInvestorAccountDeposit, FROM_FRONT),
    OVIX_PACKAGE(RtnQuote, FROM_FRONT),
    OVIX_PACKAGE(ErrRtnQuoteInsert, FROM_FRONT),
    OVIX_PACKAGE(RtnForQuote, FROM_FRONT),
    OVIX_PACKAGE(RtnMarginCombinationLeg, FROM_FRONT),
    OVIX_PACKAGE(RtnMarginCombAction, FROM_FRONT),
    OVIX_PACKAGE(ReqQryOrder, 4),
    OVIX_PACKAGE(RspQryOrder, FROM_FRONT),
    OVIX_PACKAGE(ReqQryTrade, 4),
    OVIX_PACKAGE(RspQryTrade, FROM_FRONT),
    OVIX_PACKAGE(ReqQryUserInvestor, 4),
    OVIX_PACKAGE(RspQryUserInvestor, FROM_FRONT),
    OVIX_PACKAGE(ReqQryTradingCode, 4),
    OVIX_PACKAGE(RspQryTradingCode, FROM_FRONT),
    OVIX_PACKAGE(ReqQryInvestorAccount, 4),
    OVIX_PACKAGE(RspQryInvestorAccount, FROM_FRONT),
    OVIX_PACKAGE(ReqQryInstrument, 4),
    OVIX_PACKAGE(RspQryInstrument, FROM_FRONT),
    OVIX_PACKAGE(ReqQryExchange, 4),
    OVIX_PACKAGE(RspQryExchange, FROM_FRONT),
    OVIX_PACKAGE(ReqQryInvestorPosition, 4),
    OVIX_PACKAGE(RspQryInvestorPosition, FROM_FRONT),
    OVIX_PACKAGE(ReqSubscribeTopic, 1),
    OVIX_PACKAGE(RspSubscribeTopic, FROM_FRONT),
    OVIX_PACKAGE(ReqQryComplianceParam, 4),
    OVIX_PACKAGE(RspQryComplianceParam, FROM_FRONT),
    OVIX_PACKAGE(ReqQryTopic, 4),
    OVIX_PACKAGE(RspQryTopic, FROM_FRONT),
    OVIX_PACKAGE(ReqQryUser, 4),
    OVIX_PACKAGE(RspQryUser, FROM_FRONT),
    OVIX_PACKAGE(ReqQryInvestorFee, 4),
    OVIX_PACKAGE(RspQryInvestorFee, FROM_FRONT),
    OVIX_PACKAGE(ReqQryInvestorMargin, 4),
    OVIX_PACKAGE(RspQryInvestorMargin, FROM_FRONT),
    OVIX_PACKAGE(ReqQryInvestorCombPosition, 4),
    OVIX_PACKAGE(RspQryInvestorCombPosition, FROM_FRONT),
    OVIX_PACKAGE(ReqQryInvestorLegPosition, 4),
    OVIX_PACKAGE(RspQryInvestorLegPosition, FROM_FRONT),
    OVIX_PACKAGE(ReqQryExchangeRate, 4),
    OVIX_PACKAGE(RspQryExchangeRate, FROM_FRONT),
    OVIX_PACKAGE(RtnMarketDataUpdate, FROM_FRONT),
    OVIX_PACKAGE(RtnDepthMarketData, FROM_FRONT),
    OVIX_PACKAGE(ReqSubMarketData, 1),
    OVIX_PACKAGE(RspSubMarketData, FROM_FRONT),
    OVIX_PACKAGE(ReqUnSubMarketData, 1),
    OVIX_PACKAGE(RspUnSubMarketData, FROM_FRONT),
};

// Returns the entry for a transaction id, or null when the table has none, so callers must test
// the result before using it. The entry is static and must not be freed.
const TPackageDefine *FindPackageDefine(unsigned int nTid) {
    const TPackageDefine *pEnd = std::end(PACKAGE_DEFINES);
    // Finds the first entry whose id is not below nTid, which is not yet a match. In a table with
    // ids 10, 20 and 30, a search for 20 stops at 20, one for 25 stops at 30, and one for 40 gives
    // pEnd.
    const TPackageDefine *pFound = std::lower_bound(
        std::begin(PACKAGE_DEFINES), pEnd, nTid,
        [](const TPackageDefine &define, unsigned int n) { return define.nTid < n; });
    // The end is tested first because pEnd must not be dereferenced. The comparison then rejects a
    // neighbour, such as 30 found for 25.
    return pFound != pEnd && pFound->nTid == nTid ? pFound : nullptr;
}

// Gives the whole table for iteration, in the order of its entries. The count is written without a
// check, so pCount must point to an int; the array stays valid for the life of the program.
const TPackageDefine *GetPackageDefines(int *pCount) {
    *pCount = static_cast<int>(std::size(PACKAGE_DEFINES));
    return PACKAGE_DEFINES;
}
