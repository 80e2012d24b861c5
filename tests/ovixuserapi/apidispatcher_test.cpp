/*
 * Feeds encoded FTDC packages to CApiDispatcher and checks which callbacks it makes, in which
 * order, and what it writes to the response log. CPackageBuilder encodes a package, Receive
 * decodes its bytes into a second one, and the fixture dispatches that with a topic number to a
 * CRecorder, which copies each call. Responses carry a request number and a last mark; returns are
 * framed by OnPackageStart and OnPackageEnd; market data updates are merged into one snapshot per
 * topic and instrument. The recorder also notes how many log lines existed at each call, which
 * shows whether the line or the call came first.
 */
#include "ovixuserapi/apidispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "event/selectreactor.h"
#include "ftdcprotocol/ftdcpackage.h"
#include "ftdcprotocol/ftdfields.h"
#include "ftdcprotocol/ftdpackagedefines.h"
#include "platform/osprocess.h"
#include "steppedclock.h"
#include "utility/logtime.h"

namespace {

// For plain field structs only, since it overwrites the object's bytes. Texts come out empty and
// numbers 0, so a test sets just the members it is about.
template <class T>
T Zeroed() {
    T record;
    std::memset(&record, 0, sizeof(record));
    return record;
}

// The array size is deduced from the member, so a pointer cannot be passed by mistake. A text that
// is too long is cut and still terminated.
template <size_t N>
void SetText(char (&member)[N], const char *pszText) {
    std::snprintf(member, N, "%s", pszText);
}

CFTDOvixRspInfoField RspInfo(int nErrorID, const char *pszErrorMsg) {
    CFTDOvixRspInfoField info = Zeroed<CFTDOvixRspInfoField>();
    info.ErrorID = nErrorID;
    SetText(info.ErrorMsg, pszErrorMsg);
    return info;
}

// One callback as the recorder saw it.
struct TCall {
    std::string name;
    bool bHasRecord = false;
    // A copy, so the test can look at the record after the callback has returned and whatever the
    // pointer referred to has changed.
    std::string record;  // the record's bytes
    bool bHasRspInfo = false;
    CFTDOvixRspInfoField rspInfo = Zeroed<CFTDOvixRspInfoField>();
    int nRequestID = 0;
    bool bIsLast = false;
    int nTopic = 0;  // OnPackageStart and OnPackageEnd
    int nSequenceNo = 0;
    // Shows the order of logging and calling: a count that already includes the record's own line
    // means that the line was written first. It stays 0 for the package frame calls.
    int nLogLines = 0;  // lines in the response log when the call came

    // Copies into a properly typed and aligned object instead of casting the string's bytes. If
    // the call had no record, nothing is copied and the result is all zeros, so bHasRecord must be
    // checked where that difference matters.
    template <class T>
    T Record() const {
        T t = Zeroed<T>();
        std::memcpy(&t, record.data(), std::min(sizeof(t), record.size()));
        return t;
    }
};

// Defines one override that records its own name: #name turns the method name into the text, so
// the two cannot drift apart. The override keyword makes the compiler reject a name or field type
// that the interface does not have. sizeof(TField) tells Add how many bytes to copy.
#define RECORD_RESPONSE(name, TField)                                                          \
    void name(TField *p, CFTDOvixRspInfoField *pInfo, int nRequestID, bool bIsLast) override { \
        Add(#name, p, sizeof(TField), pInfo, nRequestID, bIsLast);                             \
    }
// Returns answer no request, so they are recorded with no information, request number 0 and the
// last mark off.
#define RECORD_RETURN(name, TField)                       \
    void name(TField *p) override {                       \
        Add(#name, p, sizeof(TField), nullptr, 0, false); \
    }
// An error return does carry error information, but neither a request number nor a last mark.
#define RECORD_ERROR_RETURN(name, TField)                        \
    void name(TField *p, CFTDOvixRspInfoField *pInfo) override { \
        Add(#name, p, sizeof(TField), pInfo, 0, false);          \
    }

// Keeps the calls in the order they arrive. It takes no lock, so the vector may be read from
// another thread only when dispatching has stopped, for example after joining the worker.
class CRecorder : public CUserApiCallback {
public:
    std::vector<TCall> calls;
    // Gives 0 until the fixture replaces it for its own recorder. Recorders that a test creates
    // itself keep the default and so do not read the log file at each call.
    std::function<int()> countLogLines = [] { return 0; };

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const TCall &call : calls) {
            names.push_back(call.name);
        }
        return names;
    }

    void OnPackageStart(int nTopicID, int nSequenceNo) override {
        AddPackage("OnPackageStart", nTopicID, nSequenceNo);
    }
    void OnPackageEnd(int nTopicID, int nSequenceNo) override {
        AddPackage("OnPackageEnd", nTopicID, nSequenceNo);
    }
    // Written out by hand because this callback has no record parameter; it is recorded as a call
    // with a null record.
    void OnRspError(CFTDOvixRspInfoField *pInfo, int nRequestID, bool bIsLast) override {
        Add("OnRspError", nullptr, 0, pInfo, nRequestID, bIsLast);
    }
    RECORD_RESPONSE(OnRspUserLogin, CFTDOvixRspUserLoginField)
    RECORD_RESPONSE(OnRspUserLogout, CFTDOvixRspUserLogoutField)
    RECORD_RESPONSE(OnRspUserPasswordUpdate, CFTDOvixUserPasswordUpdateField)
    RECORD_RESPONSE(OnRspForceUserExit, CFTDOvixForceUserExitField)
    RECORD_RESPONSE(OnRspForceUserLogout, CFTDOvixForceUserExitField)
    RECORD_RESPONSE(OnRspOrderInsert, CFTDOvixInputOrderField)
    RECORD_RESPONSE(OnRspOrderAction, CFTDOvixOrderActionField)
    RECORD_RESPONSE(OnRspQuoteInsert, CFTDOvixInputQuoteField)
    RECORD_RESPONSE(OnRspQuoteAction, CFTDOvixQuoteActionField)
    RECORD_RESPONSE(OnRspForQuote, CFTDOvixReqForQuoteField)
    RECORD_RESPONSE(OnRspMarginCombAction, CFTDOvixInputMarginCombActionField)
    RECORD_RETURN(OnRtnFlowMessageCancel, CFTDOvixFlowMessageCancelField)
    RECORD_RETURN(OnRtnTrade, CFTDOvixTradeField)
    RECORD_RETURN(OnRtnOrder, CFTDOvixOrderField)
    RECORD_ERROR_RETURN(OnErrRtnOrderInsert, CFTDOvixInputOrderField)
    RECORD_ERROR_RETURN(OnErrRtnOrderAction, CFTDOvixOrderActionField)
    RECORD_RETURN(OnRtnInstrumentStatus, CFTDOvixInstrumentStatusField)
    RECORD_RETURN(OnRtnInvestorAccountDeposit, CFTDOvixInvestorAccountDepositResField)
    RECORD_RETURN(OnRtnQuote, CFTDOvixRtnQuoteField)
    RECORD_ERROR_RETURN(OnErrRtnQuoteInsert, CFTDOvixInputQuoteField)
    RECORD_RETURN(OnRtnForQuote, CFTDOvixReqForQuoteField)
    RECORD_RETURN(OnRtnMarginCombinationLeg, CFTDOvixMarginCombinationLegField)
    RECORD_RETURN(OnRtnMarginCombAction, CFTDOvixInputMarginCombActionField)
    RECORD_RESPONSE(OnRspQryOrder, CFTDOvixOrderField)
    RECORD_RESPONSE(OnRspQryTrade, CFTDOvixTradeField)
    RECORD_RESPONSE(OnRspQryUserInvestor, CFTDOvixRspUserInvestorField)
    RECORD_RESPONSE(OnRspQryTradingCode, CFTDOvixRspTradingCodeField)
    RECORD_RESPONSE(OnRspQryInvestorAccount, CFTDOvixRspInvestorAccountField)
    RECORD_RESPONSE(OnRspQryInstrument, CFTDOvixRspInstrumentField)
    RECORD_RESPONSE(OnRspQryExchange, CFTDOvixRspExchangeField)
    RECORD_RESPONSE(OnRspQryInvestorPosition, CFTDOvixRspInvestorPositionField)
    RECORD_RESPONSE(OnRspSubscribeTopic, CFTDOvixDisseminationField)
    RECORD_RESPONSE(OnRspQryComplianceParam, CFTDOvixRspComplianceParamField)
    RECORD_RESPONSE(OnRspQryTopic, CFTDOvixDisseminationField)
    RECORD_RESPONSE(OnRspQryUser, CFTDOvixUserField)
    RECORD_RESPONSE(OnRspQryInvestorFee, CFTDOvixInvestorFeeField)
    RECORD_RESPONSE(OnRspQryInvestorMargin, CFTDOvixInvestorMarginField)
    RECORD_RESPONSE(OnRspQryInvestorCombPosition, CFTDOvixRspInvestorCombPositionField)
    RECORD_RESPONSE(OnRspQryInvestorLegPosition, CFTDOvixRspInvestorLegPositionField)
    RECORD_RESPONSE(OnRspQryExchangeRate, CFTDOvixRspExchangeRateField)
    RECORD_RETURN(OnRtnDepthMarketData, CFTDOvixDepthMarketDataField)
    RECORD_RESPONSE(OnRspSubMarketData, CFTDOvixSpecificInstrumentField)
    RECORD_RESPONSE(OnRspUnSubMarketData, CFTDOvixSpecificInstrumentField)

private:
    // The callback methods with or without a record end here. Null pointers are noted as flags and
    // leave the zeroed defaults in place, so a test can tell an absent record from an empty one.
    void Add(const char *pszName, const void *pRecord, size_t nSize,
             const CFTDOvixRspInfoField *pInfo, int nRequestID, bool bIsLast) {
        TCall call;
        call.name = pszName;
        call.bHasRecord = pRecord != nullptr;
        if (pRecord != nullptr) {
            call.record.assign(static_cast<const char *>(pRecord), nSize);
        }
        call.bHasRspInfo = pInfo != nullptr;
        if (pInfo != nullptr) {
            call.rspInfo = *pInfo;
        }
        call.nRequestID = nRequestID;
        call.bIsLast = bIsLast;
        // Read during the callback, not afterwards, because the order is what counts. The fixture
        // counts lines in the file itself, so a line still held in a write buffer would not be
        // seen.
        call.nLogLines = countLogLines();
        calls.push_back(call);
    }
    void AddPackage(const char *pszName, int nTopic, int nSequenceNo) {
        TCall call;
        call.name = pszName;
        call.nTopic = nTopic;
        call.nSequenceNo = nSequenceNo;
        calls.push_back(call);
    }
};

// A package built the way the front sends it.
class CPackageBuilder {
public:
    // The chain mark defaults to 'L', the last package of an answer; 'C' says that more packages
    // follow. A package built with the default can therefore complete a response by itself.
    explicit CPackageBuilder(unsigned int nTid, char chChain = 'L') {
        m_package.Allocate(4000, 1000);
        m_package.PreparePackage(nTid, chChain, 1);
    }
    // Sets the request number, which responses pass on, and the sequence number, which the package
    // frame passes on. Returning the builder allows the calls to be chained.
    CPackageBuilder &Header(unsigned int nRequestId, unsigned short wSeries,
                            unsigned int nSequenceNo) {
        m_package.SetRequestId(nRequestId);
        m_package.SetSequenceSeries(wSeries);
        m_package.SetSequenceNumber(nSequenceNo);
        return *this;
    }
    template <class T>
    CPackageBuilder &Add(const T &record) {
        return Add(DescriptorOf<T>(), &record);
    }
    // The untyped form, for a loop over catalogue entries where the record type is known only
    // through its descriptor. A result other than 0 means the field was not added and fails the
    // test at once, instead of leaving a puzzling missing callback later.
    CPackageBuilder &Add(const CFieldDescriptor *pDescriptor, const void *pRecord) {
        EXPECT_EQ(0, m_package.AddField(pDescriptor, pRecord));
        return *this;
    }
    // The record's field data cut to its first nLength bytes.
    template <class T>
    CPackageBuilder &AddCut(const T &record, int nLength) {
        // Encodes the complete record first and then reserves a field of just nLength bytes and
        // copies the front of the encoding into it. nLength must not exceed the stream size, or
        // the copy would read past the end of wire.
        const CFieldDescriptor *pDescriptor = DescriptorOf<T>();
        std::vector<char> wire(pDescriptor->GetStreamSize());
        pDescriptor->StructToStream(&record, wire.data());
        char *pData =
            m_package.AddField(pDescriptor->GetFid(), static_cast<unsigned short>(nLength));
        EXPECT_NE(nullptr, pData);
        if (pData != nullptr) {
            std::memcpy(pData, wire.data(), nLength);
        }
        return *this;
    }

    // Encodes the package and decodes its bytes into pReceived, as the FTDC
    // layer hands a package up.
    void Receive(CFtdcPackage *pReceived) {
        // These assertions leave only this helper when they fail, not the test that called it; the
        // test is still marked as failed.
        ASSERT_EQ(0, m_package.MakePackage());
        // The received package gets a buffer of its own, so it stays usable after the builder is
        // gone. One test relies on that by keeping thousands of decoded packages.
        pReceived->Allocate(m_package.Length(), 0);
        std::memcpy(pReceived->AllocateMax(), m_package.Data(), m_package.Length());
        // ValidPackage decodes the bytes just copied in and must account for the full encoded
        // length.
        ASSERT_EQ(m_package.Length(), pReceived->ValidPackage());
    }

private:
    CFtdcPackage m_package;
};

// Binary mode keeps a carriage return visible in the line. A file that does not exist gives an
// empty list, and the newline at the end of the last line does not add an empty one.
std::vector<std::string> ReadLines(const std::string &path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Gives each test a fresh dispatcher with an open response log and m_recorder as its callback
// object. The clock is stepped by hand, so the expected time text can be computed before or after
// a dispatch with the same result.
class ApiDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number and the test name keep tests that run at the same time from writing
        // to one file.
        const std::string stem = ::testing::TempDir() + "apidispatcher_" +
                                 std::to_string(OsProcessId()) + "_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_logPath = stem + ".log";
        m_otherLogPath = stem + "_other.log";
        // The log is opened for appending, so a file left behind by an earlier run would add its
        // lines to the counts.
        std::remove(m_logPath.c_str());
        std::remove(m_otherLogPath.c_str());
        ASSERT_EQ(0, m_dispatcher.OpenResponseLog(m_logPath.c_str()));
        m_recorder.countLogLines = [this] { return static_cast<int>(LogLines().size()); };
        m_dispatcher.SetCallback(&m_recorder);
    }
    void TearDown() override {
        // Passing null closes the log first; an open file cannot be removed on every platform.
        m_dispatcher.OpenResponseLog(nullptr);
        std::remove(m_logPath.c_str());
        std::remove(m_otherLogPath.c_str());
    }

    // Each package goes through encoding and decoding, so the dispatcher sees what arrives from
    // the wire and not the builder's own object. nTopic is given separately and need not match the
    // series set in Header.
    void Dispatch(CPackageBuilder &builder, int nTopic) {
        CFtdcPackage received;
        builder.Receive(&received);
        m_dispatcher.Dispatch(&received, nTopic);
    }
    std::vector<std::string> LogLines() const { return ReadLines(m_logPath); }
    // The record of the last market data call (the one before OnPackageEnd).
    CFTDOvixDepthMarketDataField LastDepthMarketData() const {
        // The last call is OnPackageEnd, so the record sits one before it. at() throws if fewer
        // than two calls were recorded, instead of reading outside the vector.
        return m_recorder.calls.at(m_recorder.calls.size() - 2)
            .Record<CFTDOvixDepthMarketDataField>();
    }
    // What every log line starts with: the wall time of the clock source,
    // which stands still here.
    std::string TimeText() const {
        char szTime[LOG_TIME_TEXT_SIZE];
        FormatLogTime(m_clock.GetWallClockSeconds(), szTime);
        return szTime;
    }

    // The order of these members matters: the reactor is given the clock and the dispatcher the
    // reactor, and members are constructed in the order of declaration.
    CSteppedClock m_clock;
    CSelectReactor m_reactor{&m_clock};
    CApiDispatcher m_dispatcher{&m_reactor};
    CRecorder m_recorder;
    std::string m_logPath;
    std::string m_otherLogPath;
};

// What a package leads to. ERROR_ONLY is one unframed call without a record or log line; RESPONSE
// is an unframed call per record, each logged; RETURN and ERROR_RETURN are framed and logged, the
// latter with error information; MERGED is framed, hands over a snapshot built from partial fields
// and is not logged.
enum TShape { ERROR_ONLY, RESPONSE, RETURN, ERROR_RETURN, MERGED };

struct THandlerCase {
    unsigned int nTid;
    const char *pszCallback;
    TShape nShape;
};

// 0x5070 and 0x5071 reach the same callback in different ways: the first carries partial fields to
// be merged, the second a complete record, which is passed on and logged like other returns.
const THandlerCase HANDLER_CASES[] = {
    {0x5000, "OnRspError", ERROR_ONLY},
    {0x5002, "OnRspUserLogin", RESPONSE},
    {0x5004, "OnRspUserLogout", RESPONSE},
    {0x5006, "OnRspUserPasswordUpdate", RESPONSE},
    {0x5008, "OnRspForceUserExit", RESPONSE},
    {0x500A, "OnRspForceUserLogout", RESPONSE},
    {0x5021, "OnRspOrderInsert", RESPONSE},
    {0x5023, "OnRspOrderAction", RESPONSE},
    {0x5025, "OnRspQuoteInsert", RESPONSE},
    {0x5027, "OnRspQuoteAction", RESPONSE},
    {0x5029, "OnRspForQuote", RESPONSE},
    {0x502B, "OnRspMarginCombAction", RESPONSE},
    {0x5030, "OnRtnFlowMessageCancel", RETURN},
    {0x5032, "OnRtnTrade", RETURN},
    {0x5033, "OnRtnOrder", RETURN},
    {0x5034, "OnErrRtnOrderInsert", ERROR_RETURN},
    {0x5035, "OnErrRtnOrderAction", ERROR_RETURN},
    {0x5036, "OnRtnInstrumentStatus", RETURN},
    {0x5037, "OnRtnInvestorAccountDeposit", RETURN},
    {0x5038, "OnRtnQuote", RETURN},
    {0x5039, "OnErrRtnQuoteInsert", ERROR_RETURN},
    {0x503A, "OnRtnForQuote", RETURN},
    {0x503B, "OnRtnMarginCombinationLeg", RETURN},
    {0x503C, "OnRtnMarginCombAction", RETURN},
    {0x5042, "OnRspQryOrder", RESPONSE},
    {0x5044, "OnRspQryTrade", RESPONSE},
    {0x5046, "OnRspQryUserInvestor", RESPONSE},
    {0x5048, "OnRspQryTradingCode", RESPONSE},
    {0x504A, "OnRspQryInvestorAccount", RESPONSE},
    {0x504C, "OnRspQryInstrument", RESPONSE},
    {0x504E, "OnRspQryExchange", RESPONSE},
    {0x5050, "OnRspQryInvestorPosition", RESPONSE},
    {0x5052, "OnRspSubscribeTopic", RESPONSE},
    {0x5054, "OnRspQryComplianceParam", RESPONSE},
    {0x5056, "OnRspQryTopic", RESPONSE},
    {0x5058, "OnRspQryUser", RESPONSE},
    {0x5060, "OnRspQryInvestorFee", RESPONSE},
    {0x5062, "OnRspQryInvestorMargin", RESPONSE},
    {0x5064, "OnRspQryInvestorCombPosition", RESPONSE},
    {0x5066, "OnRspQryInvestorLegPosition", RESPONSE},
    {0x5068, "OnRspQryExchangeRate", RESPONSE},
    {0x5070, "OnRtnDepthMarketData", MERGED},
    {0x5071, "OnRtnDepthMarketData", RETURN},
    {0x5073, "OnRspSubMarketData", RESPONSE},
    {0x5075, "OnRspUnSubMarketData", RESPONSE},
};

// Every TID with a handler, fed one zeroed record of each field its catalogue
// entry lists: the right callback with a record, in the frame of its shape,
// and a log line naming the callback and the catalogued record type.
TEST_F(ApiDispatcherTest, EveryHandledTidReachesItsCallbackWithTheCataloguedRecord) {
    const CFieldDescriptor *pRspInfo = DescriptorOf<CFTDOvixRspInfoField>();
    for (const THandlerCase &c : HANDLER_CASES) {
        SCOPED_TRACE(c.pszCallback);
        const TPackageDefine *pDefine = FindPackageDefine(c.nTid);
        ASSERT_NE(nullptr, pDefine);
        CPackageBuilder builder(c.nTid);
        // Three different numbers, so that a request number, a series and a sequence number mixed
        // up by the dispatcher would show.
        builder.Header(11, 2, 21);
        const CFieldDescriptor *pRecordType = nullptr;
        for (int i = 0; i < pDefine->nFieldCount; i++) {
            const CFieldDescriptor *pDescriptor = pDefine->pFieldUse[i].pDescriptor;
            std::vector<char> zeroes(pDescriptor->GetStructSize(), 0);
            builder.Add(pDescriptor, zeroes.data());
            // The first catalogued field that is not the error information is taken as the record
            // type whose name the log line must show. For OnRspError there is none and the pointer
            // stays null.
            if (pDescriptor != pRspInfo && pRecordType == nullptr) {
                pRecordType = pDescriptor;
            }
        }
        // The log is not emptied between cases, so each case compares with the count just before
        // its own dispatch. The recorded calls, in contrast, are cleared.
        const size_t nLinesBefore = LogLines().size();
        m_recorder.calls.clear();
        Dispatch(builder, 2);

        const std::vector<std::string> lines = LogLines();
        const bool bFramed = c.nShape == RETURN || c.nShape == ERROR_RETURN || c.nShape == MERGED;
        // A framed package gives start, record and end, so the record call is at index 1; an
        // unframed one gives a single call at index 0. The assertion comes first because the
        // indexing below depends on it.
        ASSERT_EQ(bFramed ? 3u : 1u, m_recorder.calls.size());
        const TCall &call = m_recorder.calls[bFramed ? 1 : 0];
        EXPECT_EQ(c.pszCallback, call.name);
        if (bFramed) {
            EXPECT_EQ("OnPackageStart", m_recorder.calls[0].name);
            EXPECT_EQ("OnPackageEnd", m_recorder.calls[2].name);
            EXPECT_EQ(2, m_recorder.calls[0].nTopic);
            EXPECT_EQ(21, m_recorder.calls[2].nSequenceNo);
        } else {
            EXPECT_EQ(11, call.nRequestID);
            // The builder's default chain mark is 'L' and the package holds one record, so that
            // record is also the last of the answer.
            EXPECT_TRUE(call.bIsLast);
            EXPECT_TRUE(call.bHasRspInfo);
        }
        if (c.nShape == ERROR_ONLY || c.nShape == MERGED) {
            EXPECT_EQ(nLinesBefore, lines.size());
        } else {
            EXPECT_TRUE(call.bHasRecord);
            ASSERT_NE(nullptr, pRecordType);
            ASSERT_EQ(nLinesBefore + 1, lines.size());
            const std::string prefix = TimeText() + "," + c.pszCallback + ",";
            // rfind with start position 0 can match only at the beginning, which makes it a test
            // for a prefix.
            EXPECT_EQ(0u, lines.back().rfind(prefix, 0)) << lines.back();
            EXPECT_NE(std::string::npos,
                      lines.back().find(std::string("[") + pRecordType->GetFieldName() + ","))
                << lines.back();
        }
    }
}

TEST_F(ApiDispatcherTest, PackagesWithoutHandlerDoNothing) {
    const unsigned int TIDS[] = {
        TID_RtnDisseminationStart,  // start numbers: the engine's own
        TID_ReqOrderInsert,         // a request, never sent by the front
        0x505A,                     // a gap in the numbering
        0x9999,
    };
    for (unsigned int nTid : TIDS) {
        SCOPED_TRACE(nTid);
        CPackageBuilder builder(nTid);
        CFTDOvixDisseminationField dissemination = Zeroed<CFTDOvixDisseminationField>();
        // Gives the packages readable content, so that silence is due to the TID and not to an
        // empty package.
        dissemination.SequenceSeries = 2;
        builder.Add(dissemination).Add(RspInfo(0, "ok"));
        Dispatch(builder, 1);
    }
    // A market data update without the field that names its instrument.
    CFTDOvixMarketDataLastMatchField lastMatch = Zeroed<CFTDOvixMarketDataLastMatchField>();
    lastMatch.LastPrice = 1.5;
    CPackageBuilder update(TID_RtnMarketDataUpdate);
    update.Add(lastMatch);
    Dispatch(update, 3);

    // Nothing at all may happen: not even the package frame is called for these, although the last
    // one is a return by its TID.
    EXPECT_TRUE(m_recorder.calls.empty());
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(ApiDispatcherTest, QueryChainOfThreePackagesMarksOnlyTheFifthRecordLast) {
    // Five records spread over three packages, the first two of which are marked as continued. The
    // first package therefore has a last record of its own, which must not be reported as the last
    // of the answer.
    const int RECORDS_PER_PACKAGE[] = {2, 2, 1};
    const char CHAINS[] = {'C', 'C', 'L'};
    int nOrder = 0;
    for (int i = 0; i < 3; i++) {
        CPackageBuilder builder(TID_RspQryOrder, CHAINS[i]);
        // The request number and the error information are repeated in each package, and each of
        // the five calls is expected to carry them.
        builder.Header(7, 4, static_cast<unsigned int>(i + 1)).Add(RspInfo(0, "ok"));
        for (int j = 0; j < RECORDS_PER_PACKAGE[i]; j++) {
            CFTDOvixOrderField order = Zeroed<CFTDOvixOrderField>();
            // Numbers the orders from 1 to 5 across the packages, so the check below can tell both
            // a lost record and a changed order.
            SetText(order.OrderSysID, std::to_string(++nOrder).c_str());
            builder.Add(order);
        }
        Dispatch(builder, 4);
    }

    ASSERT_EQ(5u, m_recorder.calls.size());
    for (int i = 0; i < 5; i++) {
        const TCall &call = m_recorder.calls[i];
        SCOPED_TRACE(i);
        EXPECT_EQ("OnRspQryOrder", call.name);
        EXPECT_STREQ(std::to_string(i + 1).c_str(), call.Record<CFTDOvixOrderField>().OrderSysID);
        // The mark needs two things at once: the final record of its package and a package with
        // chain mark 'L'. Records 2 and 4 meet the first condition but not the second.
        EXPECT_EQ(i == 4, call.bIsLast);
        EXPECT_EQ(7, call.nRequestID);
        EXPECT_TRUE(call.bHasRspInfo);
        EXPECT_EQ(i, call.nLogLines);  // the call comes before its own line
    }
    EXPECT_EQ(5u, LogLines().size());
}

TEST_F(ApiDispatcherTest, QueryWithoutResultCallsOnceWithNullRecordAndNoLogLine) {
    // No record is added, just the information. The application must still hear that its query is
    // finished, so one call is made with a null record and the last mark set.
    CPackageBuilder builder(TID_RspQryTrade);
    builder.Header(8, 4, 1).Add(RspInfo(0, "ok"));
    Dispatch(builder, 4);

    ASSERT_EQ(1u, m_recorder.calls.size());
    const TCall &call = m_recorder.calls[0];
    EXPECT_EQ("OnRspQryTrade", call.name);
    EXPECT_FALSE(call.bHasRecord);
    EXPECT_TRUE(call.bHasRspInfo);
    EXPECT_EQ(8, call.nRequestID);
    EXPECT_TRUE(call.bIsLast);
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(ApiDispatcherTest, OrderReturnWithTwoTradesIsOnePackageFrame) {
    CPackageBuilder builder(TID_RtnTrade);
    builder.Header(0, 2, 41);
    // Two records in one package share one frame: the start and end calls surround the package,
    // not each trade.
    for (const char *pszTradeID : {"T1", "T2"}) {
        CFTDOvixTradeField trade = Zeroed<CFTDOvixTradeField>();
        SetText(trade.TradeID, pszTradeID);
        builder.Add(trade);
    }
    Dispatch(builder, 2);

    const std::vector<std::string> names = {"OnPackageStart", "OnRtnTrade", "OnRtnTrade",
                                            "OnPackageEnd"};
    ASSERT_EQ(names, m_recorder.Names());
    for (int i : {0, 3}) {
        EXPECT_EQ(2, m_recorder.calls[i].nTopic);
        // Both frame calls carry the same topic and sequence number, so an application can match
        // an end to its start.
        EXPECT_EQ(41, m_recorder.calls[i].nSequenceNo);
    }
    EXPECT_STREQ("T1", m_recorder.calls[1].Record<CFTDOvixTradeField>().TradeID);
    EXPECT_STREQ("T2", m_recorder.calls[2].Record<CFTDOvixTradeField>().TradeID);
    // In returns each line is written before its call.
    EXPECT_EQ(1, m_recorder.calls[1].nLogLines);
    // Together with the check before, this shows that the lines alternate with the calls: the
    // second line is not yet written when the first trade is delivered.
    EXPECT_EQ(2, m_recorder.calls[2].nLogLines);
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(2u, lines.size());
    // The two commas after BrokerID enclose its empty value: an empty text is still logged as an
    // item, which keeps the item positions fixed.
    EXPECT_EQ(0u, lines[0].rfind(TimeText() + ",OnRtnTrade,[CFTDOvixTradeField,BrokerID,,", 0))
        << lines[0];
}

TEST_F(ApiDispatcherTest, ErrorReturnWithoutInformationPassesNullAndLogsEmptyItems) {
    CFTDOvixInputOrderField order = Zeroed<CFTDOvixInputOrderField>();
    SetText(order.BrokerID, "0001");
    CPackageBuilder builder(TID_ErrRtnOrderInsert);
    builder.Header(0, 2, 5).Add(order);
    Dispatch(builder, 2);

    const std::vector<std::string> names = {"OnPackageStart", "OnErrRtnOrderInsert",
                                            "OnPackageEnd"};
    ASSERT_EQ(names, m_recorder.Names());
    EXPECT_TRUE(m_recorder.calls[1].bHasRecord);
    // Missing information is passed as null and not as a zeroed record, which would read as an
    // error number of 0.
    EXPECT_FALSE(m_recorder.calls[1].bHasRspInfo);
    EXPECT_EQ(1, m_recorder.calls[1].nLogLines);  // the line comes first
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(1u, lines.size());
    // In ",,,[" the first comma ends the callback name, and the places for the error number and
    // the error text stay empty, so the record begins at the same item as in a line that has both.
    EXPECT_EQ(0u,
              lines[0].rfind(
                  TimeText() + ",OnErrRtnOrderInsert,,,[CFTDOvixInputOrderField,BrokerID,0001,", 0))
        << lines[0];
}

TEST_F(ApiDispatcherTest, ErrorReturnWithoutRecordCallsWithNullAndNoLogLine) {
    CPackageBuilder builder(TID_ErrRtnQuoteInsert);
    // The reverse case: information but no record. The callback still reports the error within its
    // frame, but a log line is written per record and so there is none.
    builder.Header(0, 2, 6).Add(RspInfo(31, "rejected"));
    Dispatch(builder, 2);

    const std::vector<std::string> names = {"OnPackageStart", "OnErrRtnQuoteInsert",
                                            "OnPackageEnd"};
    ASSERT_EQ(names, m_recorder.Names());
    EXPECT_FALSE(m_recorder.calls[1].bHasRecord);
    ASSERT_TRUE(m_recorder.calls[1].bHasRspInfo);
    EXPECT_EQ(31, m_recorder.calls[1].rspInfo.ErrorID);
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(ApiDispatcherTest, RspErrorPassesInformationAndRequestIdWithoutLogLine) {
    CPackageBuilder builder(TID_RspError);
    // This package has no record type at all, so the information travels in the call and leaves no
    // trace in the response log.
    builder.Header(9, 1, 3).Add(RspInfo(17, "bad request"));
    Dispatch(builder, 1);

    ASSERT_EQ(1u, m_recorder.calls.size());
    const TCall &call = m_recorder.calls[0];
    EXPECT_EQ("OnRspError", call.name);
    ASSERT_TRUE(call.bHasRspInfo);
    EXPECT_EQ(17, call.rspInfo.ErrorID);
    EXPECT_STREQ("bad request", call.rspInfo.ErrorMsg);
    EXPECT_EQ(9, call.nRequestID);
    EXPECT_TRUE(call.bIsLast);
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(ApiDispatcherTest, LogLinesCarryTimeNameInformationAndRecord) {
    // The four records hold distinct values, so the expected lines fix the order and the format of
    // every item. Both passwords must come out as *** in the log.
    CFTDOvixUserPasswordUpdateField passwords = Zeroed<CFTDOvixUserPasswordUpdateField>();
    SetText(passwords.BrokerID, "0001");
    SetText(passwords.UserID, "u1");
    SetText(passwords.OldPassword, "old-secret");
    SetText(passwords.NewPassword, "new-secret");
    CFTDOvixRspUserLogoutField logout = Zeroed<CFTDOvixRspUserLogoutField>();
    SetText(logout.BrokerID, "0001");
    SetText(logout.UserID, "u1");
    CFTDOvixFlowMessageCancelField cancel = Zeroed<CFTDOvixFlowMessageCancelField>();
    cancel.SequenceSeries = 2;
    SetText(cancel.TradingDay, "20240102");
    cancel.DataCenterID = 1;
    cancel.StartSequenceNo = 5;
    cancel.EndSequenceNo = 9;
    CFTDOvixSpecificInstrumentField instrument = Zeroed<CFTDOvixSpecificInstrumentField>();
    SetText(instrument.InstrumentID, "ab2706");
    // Texts from the wire that try to start a line of their own.
    CFTDOvixSpecificInstrumentField forged = Zeroed<CFTDOvixSpecificInstrumentField>();
    SetText(forged.InstrumentID, "ab\n2701");

    struct TCase {
        unsigned int nTid;
        // Adds the fields of the case to a builder. The lambdas refer to the records above, which
        // stay alive until the end of the test.
        std::function<void(CPackageBuilder &)> fill;
        std::string line;  // after the time text
    };
    // The forged case puts line breaks into a text from the wire: "ab\n2701" must be logged as
    // ab\x0A2701, with the byte written as a backslash, x and two hexadecimal digits. Otherwise
    // the rest would look like a log line of its own. The password case must stay first, because
    // the end of the test looks at calls[0].
    const TCase CASES[] = {
        {TID_RspUserPasswordUpdate,
         [&](CPackageBuilder &b) { b.Add(passwords).Add(RspInfo(0, "ok")); },
         ",OnRspUserPasswordUpdate,0,ok,[CFTDOvixUserPasswordUpdateField,BrokerID,0001,UserID,"
         "u1,OldPassword,***,NewPassword,***]"},
        {TID_RspUserLogout, [&](CPackageBuilder &b) { b.Add(logout); },
         ",OnRspUserLogout,,,[CFTDOvixRspUserLogoutField,BrokerID,0001,UserID,u1]"},
        {TID_RspSubMarketData,
         [&](CPackageBuilder &b) { b.Add(instrument).Add(RspInfo(12, "no such instrument")); },
         ",OnRspSubMarketData,12,no such instrument,[CFTDOvixSpecificInstrumentField,"
         "InstrumentID,ab2706]"},
        {TID_RspSubMarketData,
         [&](CPackageBuilder &b) {
             b.Add(forged).Add(RspInfo(13, "x\r\n20270101 09:00:00,OnRspUserLogin"));
         },
         ",OnRspSubMarketData,13,x\\x0D\\x0A20270101 09:00:00,OnRspUserLogin,"
         "[CFTDOvixSpecificInstrumentField,InstrumentID,ab\\x0A2701]"},
        {TID_RtnFlowMessageCancel, [&](CPackageBuilder &b) { b.Add(cancel); },
         ",OnRtnFlowMessageCancel,[CFTDOvixFlowMessageCancelField,SequenceSeries,2,TradingDay,"
         "20240102,DataCenterID,1,StartSequenceNo,5,EndSequenceNo,9]"},
    };
    for (const TCase &c : CASES) {
        CPackageBuilder builder(c.nTid);
        c.fill(builder);
        Dispatch(builder, 2);
    }

    const std::vector<std::string> lines = LogLines();
    // Asserted before the loop because lines are matched to cases by index. An unescaped line
    // break would already raise the count here.
    ASSERT_EQ(std::size(CASES), lines.size());
    const std::regex timeText("[0-9]{8} [0-9]{2}:[0-9]{2}:[0-9]{2}");
    for (size_t i = 0; i < lines.size(); i++) {
        EXPECT_EQ(TimeText() + CASES[i].line, lines[i]);
        // The time text is 17 characters long: 8 digits for the date, a space and 8 for the time.
        EXPECT_TRUE(std::regex_match(lines[i].substr(0, 17), timeText)) << lines[i];
    }
    // The application itself still sees its passwords.
    ASSERT_FALSE(m_recorder.calls.empty());
    // Masking applies to the log alone; it must not be done in the record that is handed to the
    // callback.
    EXPECT_STREQ("new-secret",
                 m_recorder.calls[0].Record<CFTDOvixUserPasswordUpdateField>().NewPassword);
}

TEST_F(ApiDispatcherTest, MarketDataUpdatesMergeIntoOneSnapshotPerTopicAndInstrument) {
    // This field names the instrument and so selects the snapshot; an update without it is
    // dropped, as another test shows.
    auto updateTime = [](const char *pszInstrument, const char *pszTime, int nMillisec) {
        CFTDOvixMarketDataUpdateTimeField field = Zeroed<CFTDOvixMarketDataUpdateTimeField>();
        SetText(field.InstrumentID, pszInstrument);
        SetText(field.UpdateTime, pszTime);
        field.UpdateMillisec = nMillisec;
        return field;
    };
    auto lastMatch = [](double dPrice, int nVolume) {
        CFTDOvixMarketDataLastMatchField field = Zeroed<CFTDOvixMarketDataLastMatchField>();
        field.LastPrice = dPrice;
        field.Volume = nVolume;
        field.Turnover = dPrice * nVolume;
        return field;
    };
    // Checks that the call before OnPackageEnd is the market data call before its record is read.
    // Each call copies the current state of the snapshot, so earlier results do not change with
    // later updates.
    auto latest = [this]() {
        const TCall &call = m_recorder.calls.at(m_recorder.calls.size() - 2);
        EXPECT_EQ("OnRtnDepthMarketData", call.name);
        return call.Record<CFTDOvixDepthMarketDataField>();
    };

    // First sight of ab2701 on topic 3: base, last match and the fifth ask.
    CFTDOvixMarketDataBaseField base = Zeroed<CFTDOvixMarketDataBaseField>();
    SetText(base.TradingDay, "20240102");
    base.SettlementID = 1;
    base.PreClosePrice = 10.5;
    CFTDOvixMarketDataAsk45Field ask45 = Zeroed<CFTDOvixMarketDataAsk45Field>();
    // Only the fifth level is filled in, although the field also covers the fourth.
    ask45.AskPrice5 = 12.0;
    ask45.AskVolume5 = 7;
    CPackageBuilder first(TID_RtnMarketDataUpdate);
    first.Header(0, 3, 1).Add(updateTime("ab2701", "09:30:00", 500)).Add(base);
    first.Add(lastMatch(11.0, 5)).Add(ask45);
    Dispatch(first, 3);

    // Several partial fields in one update lead to a single market data call, made when all of
    // them have been merged.
    const std::vector<std::string> names = {"OnPackageStart", "OnRtnDepthMarketData",
                                            "OnPackageEnd"};
    ASSERT_EQ(names, m_recorder.Names());
    EXPECT_EQ(3, m_recorder.calls[0].nTopic);
    EXPECT_EQ(1, m_recorder.calls[2].nSequenceNo);
    CFTDOvixDepthMarketDataField snapshot = latest();
    EXPECT_STREQ("ab2701", snapshot.InstrumentID);
    EXPECT_STREQ("09:30:00", snapshot.UpdateTime);
    EXPECT_EQ(500, snapshot.UpdateMillisec);
    EXPECT_STREQ("20240102", snapshot.TradingDay);
    EXPECT_EQ(1, snapshot.SettlementID);
    EXPECT_EQ(10.5, snapshot.PreClosePrice);
    EXPECT_EQ(11.0, snapshot.LastPrice);
    // Turnover was sent as 11.0 * 5 = 55.0.
    EXPECT_EQ(55.0, snapshot.Turnover);
    EXPECT_EQ(12.0, snapshot.AskPrice5);
    EXPECT_EQ(7, snapshot.AskVolume5);
    EXPECT_EQ(DBL_MAX, snapshot.OpenPrice);  // never sent: no value, not a price of 0
    // Volumes start at 0 where prices start at DBL_MAX: no volume sent reads as none, while a
    // price of 0 could be a real one.
    EXPECT_EQ(0, snapshot.BidVolume1);

    // Second update of ab2701 on topic 3: the other six partial fields.
    CFTDOvixMarketDataStaticField statics = Zeroed<CFTDOvixMarketDataStaticField>();
    statics.OpenPrice = 10.8;
    statics.CurrDelta = 0.25;
    CFTDOvixMarketDataBestPriceField best = Zeroed<CFTDOvixMarketDataBestPriceField>();
    best.BidPrice1 = 11.4;
    best.BidVolume1 = 3;
    CFTDOvixMarketDataBid23Field bid23 = Zeroed<CFTDOvixMarketDataBid23Field>();
    bid23.BidVolume3 = 4;
    CFTDOvixMarketDataAsk23Field ask23 = Zeroed<CFTDOvixMarketDataAsk23Field>();
    ask23.AskPrice2 = 11.7;
    CFTDOvixMarketDataBid45Field bid45 = Zeroed<CFTDOvixMarketDataBid45Field>();
    bid45.BidVolume5 = 2;
    CPackageBuilder second(TID_RtnMarketDataUpdate);
    second.Header(0, 3, 2).Add(updateTime("ab2701", "09:30:01", 0)).Add(lastMatch(11.5, 8));
    // These fields are mostly zero. They overwrite their own members with those zeros, so the
    // checks below look at the members set here and at fields this update does not contain.
    second.Add(statics).Add(best).Add(bid23).Add(ask23).Add(bid45);
    Dispatch(second, 3);

    snapshot = latest();
    // The checks cover the three outcomes of a merge in turn: members sent again, members kept
    // because their field was absent this time, and members that had no value before.
    EXPECT_STREQ("09:30:01", snapshot.UpdateTime);  // overwritten
    EXPECT_EQ(0, snapshot.UpdateMillisec);
    EXPECT_EQ(11.5, snapshot.LastPrice);
    EXPECT_EQ(8, snapshot.Volume);
    EXPECT_STREQ("20240102", snapshot.TradingDay);  // kept from the first
    EXPECT_EQ(10.5, snapshot.PreClosePrice);
    // The fields for the fourth and fifth bid came in this update, but not those for the ask side,
    // so the 7 of the first update remains.
    EXPECT_EQ(7, snapshot.AskVolume5);
    EXPECT_EQ(10.8, snapshot.OpenPrice);  // new
    EXPECT_EQ(0.25, snapshot.CurrDelta);
    EXPECT_EQ(11.4, snapshot.BidPrice1);
    EXPECT_EQ(3, snapshot.BidVolume1);
    EXPECT_EQ(4, snapshot.BidVolume3);
    EXPECT_EQ(11.7, snapshot.AskPrice2);
    EXPECT_EQ(2, snapshot.BidVolume5);

    // Another instrument on topic 3, and the same instrument on topic 5,
    // each start empty.
    CPackageBuilder other(TID_RtnMarketDataUpdate);
    other.Add(updateTime("ab2702", "09:31:00", 0));
    Dispatch(other, 3);
    snapshot = latest();
    EXPECT_STREQ("ab2702", snapshot.InstrumentID);
    // ab2702 has only named itself so far. A last price of 11.5 here would mean that it shares the
    // snapshot of ab2701.
    EXPECT_EQ(DBL_MAX, snapshot.LastPrice);
    EXPECT_STREQ("", snapshot.TradingDay);

    CPackageBuilder otherTopic(TID_RtnMarketDataUpdate);
    otherTopic.Add(updateTime("ab2701", "09:31:00", 0)).Add(lastMatch(99.0, 1));
    // The same instrument name on another topic: the topic is part of the key, so neither the date
    // nor the prices of topic 3 may show up.
    Dispatch(otherTopic, 5);
    snapshot = latest();
    EXPECT_STREQ("ab2701", snapshot.InstrumentID);
    EXPECT_EQ(99.0, snapshot.LastPrice);
    EXPECT_STREQ("", snapshot.TradingDay);

    // Topic 3's ab2701 was not touched by topic 5's.
    CPackageBuilder again(TID_RtnMarketDataUpdate);
    again.Add(updateTime("ab2701", "09:32:00", 0));
    Dispatch(again, 3);
    snapshot = latest();
    // The value of the second update, not the 99.0 just sent on topic 5. This update carries
    // nothing but the time, so what is read here comes from the stored snapshot.
    EXPECT_EQ(11.5, snapshot.LastPrice);
    EXPECT_STREQ("20240102", snapshot.TradingDay);

    // Merged market data stays out of the response log, in contrast to the other framed returns.
    EXPECT_TRUE(LogLines().empty());
}

CFTDOvixMarketDataUpdateTimeField UpdateTimeOf(const std::string &instrument) {
    CFTDOvixMarketDataUpdateTimeField field = Zeroed<CFTDOvixMarketDataUpdateTimeField>();
    SetText(field.InstrumentID, instrument.c_str());
    return field;
}

// The turnover is given separately, so a test can choose a value that does not follow from price
// and volume and see where it came from.
CFTDOvixMarketDataLastMatchField LastMatch(double dPrice, int nVolume, double dTurnover) {
    CFTDOvixMarketDataLastMatchField field = Zeroed<CFTDOvixMarketDataLastMatchField>();
    field.LastPrice = dPrice;
    field.Volume = nVolume;
    field.Turnover = dTurnover;
    return field;
}

// A partial field cut short carries only the members inside its frame; the
// snapshot keeps the others as they were.
TEST_F(ApiDispatcherTest, ShortPartialFieldsMergeOnlyWhatTheyCarry) {
    CPackageBuilder full(TID_RtnMarketDataUpdate);
    full.Add(UpdateTimeOf("ab2701")).Add(LastMatch(11.0, 5, 55.0));
    Dispatch(full, 3);
    // The cases build on one another. At length 0 nothing changes; 8 bytes bring the price alone,
    // 12 also the volume. At 19 the turnover lacks its final byte, so the old 55.0 must stay
    // rather than be mixed with seven new bytes; at 20 the complete 120.0 arrives. Each case sends
    // a turnover of 120.0, so taking it too early would show.
    struct Case {
        int nLength;  // of the last-match frame: price 0-7, volume 8-11, turnover 12-19
        double dPrice;
        int nVolume;
        double dTurnover;
    } cases[] = {{0, 11.0, 5, 55.0},
                 {8, 12.0, 5, 55.0},
                 {12, 13.0, 6, 55.0},
                 {19, 14.0, 7, 55.0},
                 {20, 15.0, 8, 120.0}};
    for (const Case &c : cases) {
        CPackageBuilder cut(TID_RtnMarketDataUpdate);
        // The instrument field is sent whole, so the short one still finds the snapshot filled by
        // the full update.
        cut.Add(UpdateTimeOf("ab2701")).AddCut(LastMatch(c.dPrice, c.nVolume, 120.0), c.nLength);
        Dispatch(cut, 3);
        const CFTDOvixDepthMarketDataField snapshot = LastDepthMarketData();
        EXPECT_EQ(c.dPrice, snapshot.LastPrice) << c.nLength;
        EXPECT_EQ(c.nVolume, snapshot.Volume) << c.nLength;
        EXPECT_EQ(c.dTurnover, snapshot.Turnover) << c.nLength;
    }
}

// However many instruments the front names, at most MAX_SNAPSHOTS are kept,
// over all topics; an update for one more is delivered with what it carries
// and forgotten, while the kept snapshots go on merging.
TEST_F(ApiDispatcherTest, SnapshotsStopAtTheirCapAndFurtherInstrumentsAreNotKept) {
    // Filling needs no recording; keeping a copy of each snapshot for that many updates would only
    // cost memory.
    m_dispatcher.SetCallback(nullptr);
    for (int i = 0; i < CApiDispatcher::MAX_SNAPSHOTS; i++) {
        CPackageBuilder builder(TID_RtnMarketDataUpdate);
        builder.Add(UpdateTimeOf("i" + std::to_string(i))).Add(LastMatch(1.0, i, 2.0));
        // Even numbers go to topic 2 and odd ones to topic 3, so the limit is reached by both
        // together and a limit per topic would not be.
        Dispatch(builder, i % 2 == 0 ? 2 : 3);
    }
    m_dispatcher.SetCallback(&m_recorder);
    auto update = [this](const std::string &instrument, int nTopic, bool bWithLastMatch) {
        CPackageBuilder builder(TID_RtnMarketDataUpdate);
        builder.Add(UpdateTimeOf(instrument));
        if (bWithLastMatch) {
            // Cutting the field to 8 bytes makes the volume and the turnover in the result come
            // from the snapshot and not from this update.
            builder.AddCut(LastMatch(9.0, 9, 0.0), 8);  // the price only
        }
        Dispatch(builder, nTopic);
        return LastDepthMarketData();
    };

    // With the limit reached, this instrument is served from a temporary snapshot: the price sent
    // is there, and the other values are those of a new one.
    CFTDOvixDepthMarketDataField beyond = update("ab2701", 3, true);
    EXPECT_STREQ("ab2701", beyond.InstrumentID);
    EXPECT_EQ(9.0, beyond.LastPrice);
    EXPECT_EQ(0, beyond.Volume);
    EXPECT_EQ(DBL_MAX, beyond.Turnover);
    beyond = update("ab2701", 3, false);
    EXPECT_EQ(DBL_MAX, beyond.LastPrice);  // not kept from the update before

    // i7 was stored on topic 3, being odd, with volume 7 and turnover 2.0. The new price is merged
    // and both old values remain, so reaching the limit did not drop or replace what was kept.
    const CFTDOvixDepthMarketDataField kept = update("i7", 3, true);
    EXPECT_EQ(9.0, kept.LastPrice);
    EXPECT_EQ(7, kept.Volume);
    EXPECT_EQ(2.0, kept.Turnover);
}

TEST_F(ApiDispatcherTest, SnapshotsStayInPlaceWhileManyInstrumentsAreAdded) {
    CFTDOvixMarketDataLastMatchField lastMatch = Zeroed<CFTDOvixMarketDataLastMatchField>();
    for (int i = 0; i < 3000; i++) {
        CFTDOvixMarketDataUpdateTimeField updateTime = Zeroed<CFTDOvixMarketDataUpdateTimeField>();
        SetText(updateTime.InstrumentID, ("I" + std::to_string(i)).c_str());
        lastMatch.Volume = i;
        CPackageBuilder builder(TID_RtnMarketDataUpdate);
        builder.Add(updateTime);
        // Instruments 0, 1000 and 2000 get their number as volume. The others exist to make the
        // store grow around them.
        if (i % 1000 == 0) {
            builder.Add(lastMatch);  // only the first of each thousand has a volume
        }
        Dispatch(builder, 2);
    }
    m_recorder.calls.clear();
    // The last one, 2999, never had a volume and must give 0. A snapshot that was mixed up or lost
    // while the store grew would give another instrument's number, or 0 where 1000 or 2000 is
    // expected.
    for (int i : {0, 1000, 2000, 2999}) {
        CFTDOvixMarketDataUpdateTimeField updateTime = Zeroed<CFTDOvixMarketDataUpdateTimeField>();
        SetText(updateTime.InstrumentID, ("I" + std::to_string(i)).c_str());
        CPackageBuilder builder(TID_RtnMarketDataUpdate);
        builder.Add(updateTime);
        Dispatch(builder, 2);
        const auto snapshot =
            m_recorder.calls.at(m_recorder.calls.size() - 2).Record<CFTDOvixDepthMarketDataField>();
        EXPECT_EQ(i % 1000 == 0 ? i : 0, snapshot.Volume) << i;
    }
}

TEST_F(ApiDispatcherTest, WithoutCallbackObjectLogLinesAreStillWritten) {
    // One package of each shape follows, so each path has to cope with having no object to call.
    m_dispatcher.SetCallback(nullptr);
    CFTDOvixRspUserLogoutField logout = Zeroed<CFTDOvixRspUserLogoutField>();
    CPackageBuilder response(TID_RspUserLogout);
    response.Add(logout).Add(RspInfo(0, "ok"));
    Dispatch(response, 1);
    CPackageBuilder trades(TID_RtnTrade);
    trades.Add(Zeroed<CFTDOvixTradeField>()).Add(Zeroed<CFTDOvixTradeField>());
    Dispatch(trades, 2);
    CPackageBuilder errorReturn(TID_ErrRtnOrderAction);
    errorReturn.Add(Zeroed<CFTDOvixOrderActionField>());
    Dispatch(errorReturn, 2);
    CPackageBuilder error(TID_RspError);
    error.Add(RspInfo(1, "x"));
    Dispatch(error, 1);
    CPackageBuilder update(TID_RtnMarketDataUpdate);
    update.Add(Zeroed<CFTDOvixMarketDataUpdateTimeField>());
    Dispatch(update, 3);

    EXPECT_TRUE(m_recorder.calls.empty());
    const std::vector<std::string> lines = LogLines();
    // One line for the logout, two for the two trades and one for the order action error. The
    // plain error and the market data update do not log, with or without a callback object.
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ(0u, lines[0].rfind(TimeText() + ",OnRspUserLogout,0,ok,", 0));
    EXPECT_EQ(0u, lines[1].rfind(TimeText() + ",OnRtnTrade,", 0));
    EXPECT_EQ(0u, lines[2].rfind(TimeText() + ",OnRtnTrade,", 0));
    EXPECT_EQ(0u, lines[3].rfind(TimeText() + ",OnErrRtnOrderAction,,,", 0));
}

// Each line shows the time of day when it is written, steps of the system
// time included, although the loop's clock has not moved.
TEST_F(ApiDispatcherTest, LogLinesShowTheWallClockWhenWritten) {
    std::vector<std::string> times;
    for (int nStep : {0, -3600, 7200}) {
        m_clock.StepWall(nStep);
        // Taken after the step and before the dispatch; the stepped clock stands still in between,
        // so the line must show exactly this text.
        times.push_back(TimeText());
        CPackageBuilder logout(TID_RspUserLogout);
        logout.Add(Zeroed<CFTDOvixRspUserLogoutField>()).Add(RspInfo(0, "ok"));
        Dispatch(logout, 1);
    }
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(3u, lines.size());
    for (size_t i = 0; i < lines.size(); i++) {
        EXPECT_EQ(0u, lines[i].rfind(times[i] + ",OnRspUserLogout,0,ok,", 0)) << lines[i];
    }
    // Makes sure that the steps really changed the text; otherwise a line with a stale time could
    // pass the loop above.
    EXPECT_NE(times[0], times[1]);
    EXPECT_NE(times[1], times[2]);
}

TEST_F(ApiDispatcherTest, OpeningALogClosesThePreviousOneAndAppends) {
    CFTDOvixRspUserLogoutField logout = Zeroed<CFTDOvixRspUserLogoutField>();
    // One response gives one log line if a log is open, and one callback in either case.
    auto respond = [&] {
        CPackageBuilder builder(TID_RspUserLogout);
        builder.Add(logout);
        Dispatch(builder, 1);
    };
    respond();
    ASSERT_EQ(0, m_dispatcher.OpenResponseLog(m_otherLogPath.c_str()));
    respond();
    ASSERT_EQ(0, m_dispatcher.OpenResponseLog(m_logPath.c_str()));
    respond();
    // The first and the third response went to this file and the second to the other. Reopening
    // had to keep the first line for the count to reach 2.
    EXPECT_EQ(2u, LogLines().size());  // appended, not truncated
    EXPECT_EQ(1u, ReadLines(m_otherLogPath).size());

    // A log that cannot be opened leaves logging off.
    EXPECT_EQ(-1, m_dispatcher.OpenResponseLog(
                      (::testing::TempDir() + "no-such-directory/response.log").c_str()));
    // The failed opening had already closed the log that was in use, so this response is written
    // to neither file.
    respond();
    EXPECT_EQ(2u, LogLines().size());
    EXPECT_EQ(1u, ReadLines(m_otherLogPath).size());
    // All four responses reached the application, including the one that could not be logged.
    EXPECT_EQ(4u, m_recorder.calls.size());
}

// The application may reopen the log and replace the callback object while
// the worker thread dispatches: no line is lost or torn, and every package's
// frame goes to one object.
TEST_F(ApiDispatcherTest, ReopeningTheLogAndReplacingTheCallbackWhileDispatchingIsSafe) {
    const int PACKAGES = 2000;
    CRecorder recorders[2];
    std::vector<std::unique_ptr<CFtdcPackage>> packages;
    // Encoding and decoding is done beforehand, so the worker does nothing but dispatch and meets
    // the switching as often as possible.
    for (int i = 0; i < PACKAGES; i++) {
        CPackageBuilder builder(TID_RtnOrder);
        builder.Header(0, 2, static_cast<unsigned int>(i + 1)).Add(Zeroed<CFTDOvixOrderField>());
        packages.emplace_back(new CFtdcPackage);
        builder.Receive(packages.back().get());
    }
    std::atomic<bool> bDone(false);
    // Dispatching stays on this one thread; the main thread changes just the log and the callback
    // object.
    std::thread worker([&] {
        for (auto &pPackage : packages) {
            m_dispatcher.Dispatch(pPackage.get(), 2);
        }
        bDone = true;
    });
    int nSwitches = 0;
    // Goes on for at least two switches even if the worker finishes first, so that both files and
    // both recorders have been installed.
    while (!bDone || nSwitches < 2) {
        // The first switch goes to the other log, since the fixture has already opened m_logPath.
        // From then on log and recorder change on each round.
        const std::string &path = nSwitches % 2 == 0 ? m_otherLogPath : m_logPath;
        ASSERT_EQ(0, m_dispatcher.OpenResponseLog(path.c_str()));
        m_dispatcher.SetCallback(&recorders[nSwitches % 2]);
        nSwitches++;
        std::this_thread::yield();
    }
    // The recorders have no lock, so their calls may be read only from here on.
    worker.join();

    std::vector<std::string> lines = LogLines();
    const std::vector<std::string> other = ReadLines(m_otherLogPath);
    lines.insert(lines.end(), other.begin(), other.end());
    // A line may land in either file, depending on timing, so only the total of both is fixed: one
    // for each package.
    EXPECT_EQ(static_cast<size_t>(PACKAGES), lines.size());
    const std::regex timeText("[0-9]{8} [0-9]{2}:[0-9]{2}:[0-9]{2}");
    for (const std::string &line : lines) {
        ASSERT_TRUE(std::regex_match(line.substr(0, 17), timeText)) << line;
        // The text must follow directly on the 17 characters of time, and the line must end with
        // the closing bracket. Two lines written into each other would break one of these.
        ASSERT_EQ(17u, line.find(",OnRtnOrder,[CFTDOvixOrderField,")) << line;
        ASSERT_EQ(']', line.back()) << line;
    }
    // Packages dispatched before the first replacement went to the fixture's recorder and count
    // towards the total.
    size_t nOrders = m_recorder.calls.size();
    for (const CRecorder &recorder : recorders) {
        nOrders += recorder.calls.size();
        // Each package gives three calls. A callback object replaced in the middle of a package
        // would leave one recorder with an incomplete group.
        ASSERT_EQ(0u, recorder.calls.size() % 3);
        for (size_t i = 0; i < recorder.calls.size(); i += 3) {
            ASSERT_EQ("OnPackageStart", recorder.calls[i].name);
            ASSERT_EQ("OnRtnOrder", recorder.calls[i + 1].name);
            ASSERT_EQ("OnPackageEnd", recorder.calls[i + 2].name);
            // Equal numbers show that the start and the end belong to the same package, not to two
            // packages whose halves happen to fit.
            ASSERT_EQ(recorder.calls[i].nSequenceNo, recorder.calls[i + 2].nSequenceNo);
        }
    }
    // 3 * 2000 = 6000 calls over the three recorders: no package was skipped or delivered twice
    // during a switch.
    EXPECT_EQ(static_cast<size_t>(3 * PACKAGES), nOrders);
}

}  // namespace
