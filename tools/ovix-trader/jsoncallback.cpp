/*
 * Turns each trader callback into a JSON object carrying the callback's own name, prints it as one
 * line, then updates the state a command waits on. The methods build their lines through Response,
 * Return or ErrorReturn, or directly, and all of them end in Emit. One non-recursive mutex guards
 * both the stream and the state, so Emit lets Print take and release it before locking again. An
 * answer check must be installed before its request goes out, since earlier lines are not shown to
 * it again.
 */
#include "jsoncallback.h"

#include <cstdio>
#include <string>

#include "OvixFtdcReasons.h"
#include "gbktext.h"
#include "recordjson.h"

// Clears what the previous request left, or a wait on bDone would end at once. The connection and
// login members stay, as they belong to the connection and not to a request.
void CJsonCallback::SetAnswerCheck(TAnswerCheck check) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_answerCheck = std::move(check);
    m_state.bDone = false;
    m_state.nErrorID = 0;
}

bool CJsonCallback::Wait(const std::function<bool(const TState &)> &predicate,
                         std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is tested before sleeping and after each wake-up, so a condition already met
    // returns at once. It runs with the mutex held and must not call Print, GetState or Wait,
    // which would lock it again.
    return m_changed.wait_for(lock, timeout, [&] { return predicate(m_state); });
}

CJsonCallback::TState CJsonCallback::GetState() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_state;
}

void CJsonCallback::Print(const nlohmann::json &line) {
    std::lock_guard<std::mutex> guard(m_mutex);
    // Every text of the line is UTF-8 with its bytes that are not GBK marked
    // (recordjson.h): the marks become \udcXX escapes.
    std::fprintf(m_pOutput, "%s\n", WithByteEscapes(line.dump()).c_str());
    // Lets a reader at the other end of a pipe see the line now instead of when the buffer fills.
    std::fflush(m_pOutput);
}

void CJsonCallback::Emit(const nlohmann::json &line) {
    // Printed before the state changes, so the line is already out when the waiting command acts
    // on it.
    Print(line);
    std::lock_guard<std::mutex> guard(m_mutex);
    const std::string sName = line["callback"];
    if (sName == "OnConnectionUp") {
        m_state.bConnected = true;
    } else if (sName == "OnConnectionLost") {
        m_state.bConnected = false;
        m_state.nLostReason = line["reason"];
        // A count shows a loss even when the connection is up again before the waiter looks at
        // bConnected.
        ++m_state.nLostCount;
        m_state.login = nlohmann::json();
    } else if (sName == "OnRspUserLogin") {
        // Kept whole, a refused login included: a login that is not null does not mean success,
        // its info has to be read.
        m_state.login = line;
    }
    // After LAST the check sees no more lines until SetAnswerCheck installs the next one.
    if (m_answerCheck && !m_state.bDone) {
        const EAnswer answer = m_answerCheck(line);
        const nlohmann::json &info = line.contains("info") ? line["info"] : nlohmann::json();
        // Keeps the first error: answers with ErrorID 0, 42 and 7 leave 42. A null info counts as
        // no error.
        if (answer != EAnswer::NOT_AN_ANSWER && m_state.nErrorID == 0 && info.is_object()) {
            m_state.nErrorID = info["ErrorID"];
        }
        m_state.bDone = answer == EAnswer::LAST;
    }
    m_changed.notify_all();
}

void CJsonCallback::Response(const char *pszName, nlohmann::json record,
                             const CFTDOvixRspInfoField *pInfo, int nRequestID, bool bIsLast) {
    Emit({{"callback", pszName},
          {"request", nRequestID},
          {"last", bIsLast},
          {"info", ToJsonOrNull(pInfo)},
          {"record", std::move(record)}});
}

void CJsonCallback::Return(const char *pszName, nlohmann::json record) {
    Emit({{"callback", pszName}, {"record", std::move(record)}});
}

void CJsonCallback::ErrorReturn(const char *pszName, nlohmann::json record,
                                const CFTDOvixRspInfoField *pInfo) {
    Emit({{"callback", pszName}, {"info", ToJsonOrNull(pInfo)}, {"record", std::move(record)}});
}

void CJsonCallback::OnConnectionUp() {
    Emit({{"callback", "OnConnectionUp"}});
}

void CJsonCallback::OnConnectionLost(int nReason) {
    Emit(
        {{"callback", "OnConnectionLost"}, {"reason", nReason}, {"text", OvixReasonText(nReason)}});
}

void CJsonCallback::OnHeartBeatWarning(int nTimeLapse) {
    Emit({{"callback", "OnHeartBeatWarning"}, {"seconds", nTimeLapse}});
}

void CJsonCallback::OnPackageStart(int nTopicID, int nSequenceNo) {
    Emit({{"callback", "OnPackageStart"}, {"topic", nTopicID}, {"sequence", nSequenceNo}});
}

void CJsonCallback::OnPackageEnd(int nTopicID, int nSequenceNo) {
    Emit({{"callback", "OnPackageEnd"}, {"topic", nTopicID}, {"sequence", nSequenceNo}});
}

// Carries a null record so that the line has the same members as any other response, the request
// number included.
void CJsonCallback::OnRspError(CFTDOvixRspInfoField *pRspInfo, int nRequestID, bool bIsLast) {
    Response("OnRspError", nlohmann::json(), pRspInfo, nRequestID, bIsLast);
}

// The responses, returns and error returns, each printed with its own name.
#define OVIX_RESPONSE(name, record)                                                         \
    void CJsonCallback::name(record *p, CFTDOvixRspInfoField *pInfo, int nId, bool bLast) { \
        Response(#name, ToJsonOrNull(p), pInfo, nId, bLast);                                \
    }
// A return has no request number or last flag, so a command must recognise its own by a member of
// the record.
#define OVIX_RETURN(name, record)         \
    void CJsonCallback::name(record *p) { \
        Return(#name, ToJsonOrNull(p));   \
    }
#define OVIX_ERROR_RETURN(name, record)                                \
    void CJsonCallback::name(record *p, CFTDOvixRspInfoField *pInfo) { \
        ErrorReturn(#name, ToJsonOrNull(p), pInfo);                    \
    }

// The macro follows the callback's signature, and the name is printed exactly as written here,
// which is what the commands compare with.
OVIX_RESPONSE(OnRspUserLogin, CFTDOvixRspUserLoginField)
OVIX_RESPONSE(OnRspUserLogout, CFTDOvixRspUserLogoutField)
OVIX_RESPONSE(OnRspUserPasswordUpdate, CFTDOvixUserPasswordUpdateField)
OVIX_RESPONSE(OnRspOrderInsert, CFTDOvixInputOrderField)
OVIX_RESPONSE(OnRspOrderAction, CFTDOvixOrderActionField)
OVIX_RESPONSE(OnRspQuoteInsert, CFTDOvixInputQuoteField)
OVIX_RESPONSE(OnRspQuoteAction, CFTDOvixQuoteActionField)
OVIX_RESPONSE(OnRspForQuote, CFTDOvixReqForQuoteField)
OVIX_RESPONSE(OnRspMarginCombAction, CFTDOvixInputMarginCombActionField)
OVIX_RETURN(OnRtnFlowMessageCancel, CFTDOvixFlowMessageCancelField)
OVIX_RETURN(OnRtnTrade, CFTDOvixTradeField)
OVIX_RETURN(OnRtnOrder, CFTDOvixOrderField)
OVIX_ERROR_RETURN(OnErrRtnOrderInsert, CFTDOvixInputOrderField)
OVIX_ERROR_RETURN(OnErrRtnOrderAction, CFTDOvixOrderActionField)
OVIX_RETURN(OnRtnInstrumentStatus, CFTDOvixInstrumentStatusField)
OVIX_RETURN(OnRtnInvestorAccountDeposit, CFTDOvixInvestorAccountDepositResField)
OVIX_RETURN(OnRtnQuote, CFTDOvixRtnQuoteField)
OVIX_ERROR_RETURN(OnErrRtnQuoteInsert, CFTDOvixInputQuoteField)
OVIX_RETURN(OnRtnForQuote, CFTDOvixReqForQuoteField)
OVIX_RETURN(OnRtnMarginCombinationLeg, CFTDOvixMarginCombinationLegField)
OVIX_RETURN(OnRtnMarginCombAction, CFTDOvixInputMarginCombActionField)
OVIX_RESPONSE(OnRspQryOrder, CFTDOvixOrderField)
OVIX_RESPONSE(OnRspQryTrade, CFTDOvixTradeField)
OVIX_RESPONSE(OnRspQryUserInvestor, CFTDOvixRspUserInvestorField)
OVIX_RESPONSE(OnRspQryTradingCode, CFTDOvixRspTradingCodeField)
OVIX_RESPONSE(OnRspQryInvestorAccount, CFTDOvixRspInvestorAccountField)
OVIX_RESPONSE(OnRspQryInstrument, CFTDOvixRspInstrumentField)
OVIX_RESPONSE(OnRspQryExchange, CFTDOvixRspExchangeField)
OVIX_RESPONSE(OnRspQryInvestorPosition, CFTDOvixRspInvestorPositionField)
OVIX_RESPONSE(OnRspSubscribeTopic, CFTDOvixDisseminationField)
OVIX_RESPONSE(OnRspQryComplianceParam, CFTDOvixRspComplianceParamField)
OVIX_RESPONSE(OnRspQryTopic, CFTDOvixDisseminationField)
OVIX_RESPONSE(OnRspQryInvestorFee, CFTDOvixInvestorFeeField)
OVIX_RESPONSE(OnRspQryInvestorMargin, CFTDOvixInvestorMarginField)
OVIX_RESPONSE(OnRspQryInvestorCombPosition, CFTDOvixRspInvestorCombPositionField)
OVIX_RESPONSE(OnRspQryInvestorLegPosition, CFTDOvixRspInvestorLegPositionField)
OVIX_RESPONSE(OnRspQryExchangeRate, CFTDOvixRspExchangeRateField)
