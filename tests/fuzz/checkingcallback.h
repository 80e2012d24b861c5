// The engine's callback object for the receive-path fuzz target: every
// record handed to a callback is read whole and each of its text members
// must hold its terminating zero; returns must come between OnPackageStart
// and OnPackageEnd of one package, and packages must not nest. A broken
// property ends the process (FUZZ_CHECK). Called on one thread.
#pragma once

#include <cstring>

#include "ftdcprotocol/ftdfields.h"
#include "fuzztarget.h"
#include "ovixuserapi/userapicallback.h"

// Turns the order of the engine's callbacks into a small state machine of two flags and aborts on
// the first call that does not fit. The package flag splits the handlers in two: responses are
// accepted only while it is false, returns only while it is true. The three macros generate the
// handlers of both kinds, and the records they get go through the one template Check. The
// connection flag breaks no property here; the receive-path target polls it through IsConnected to
// see whether its current session can still be read.
class CCheckingCallback : public CUserApiCallback {
public:
    // The package flag is not reset here but required to be false already, so a connection lost
    // between a package's start and end aborts, and the next connection begins outside a package.
    void OnConnectionLost(int /*nReason*/) override {
        FUZZ_CHECK(!m_bInPackage);
        // The target looks at this right after HandleInput and leaves its read loop before it uses
        // the session pointer again.
        m_bConnected = false;
    }
    // Must be called while the engine handles EVENT_CONNECT_RESULT, since the target checks
    // IsConnected as soon as that call returns.
    void OnConnectionUp() override { m_bConnected = true; }
    void OnPackageStart(int /*nTopicID*/, int /*nSequenceNo*/) override {
        FUZZ_CHECK(!m_bInPackage);
        m_bInPackage = true;
    }
    void OnPackageEnd(int /*nTopicID*/, int /*nSequenceNo*/) override {
        // Catches an end without a start, and also a second end for the same package.
        FUZZ_CHECK(m_bInPackage);
        m_bInPackage = false;
    }
    void OnRspError(CFTDOvixRspInfoField *pRspInfo, int, bool) override {
        FUZZ_CHECK(!m_bInPackage);
        Check(pRspInfo);
    }

// Either pointer may be null, as Check skips it. The request number and the last flag are not
// looked at.
#define OVIX_CHECK_RESPONSE(name, TField)                                            \
    void name(TField *pRecord, CFTDOvixRspInfoField *pRspInfo, int, bool) override { \
        FUZZ_CHECK(!m_bInPackage);                                                   \
        Check(pRecord);                                                              \
        Check(pRspInfo);                                                             \
    }
// The null test has to stand here because Check passes over a null pointer silently.
#define OVIX_CHECK_RETURN(name, TField)   \
    void name(TField *pRecord) override { \
        FUZZ_CHECK(m_bInPackage);         \
        FUZZ_CHECK(pRecord != nullptr);   \
        Check(pRecord);                   \
    }
// Belongs inside a package like a plain return, but a null record or null error info is let
// through.
#define OVIX_CHECK_ERROR_RETURN(name, TField)                             \
    void name(TField *pRecord, CFTDOvixRspInfoField *pRspInfo) override { \
        FUZZ_CHECK(m_bInPackage);                                         \
        Check(pRecord);                                                   \
        Check(pRspInfo);                                                  \
    }
    // The override in each macro makes the compiler reject a name or record type that does not
    // match the base class. One record type can serve both kinds: CFTDOvixInputOrderField must
    // come outside a package in OnRspOrderInsert and inside one in OnErrRtnOrderInsert.
    OVIX_CHECK_RESPONSE(OnRspUserLogin, CFTDOvixRspUserLoginField)
    OVIX_CHECK_RESPONSE(OnRspUserLogout, CFTDOvixRspUserLogoutField)
    OVIX_CHECK_RESPONSE(OnRspUserPasswordUpdate, CFTDOvixUserPasswordUpdateField)
    OVIX_CHECK_RESPONSE(OnRspForceUserExit, CFTDOvixForceUserExitField)
    OVIX_CHECK_RESPONSE(OnRspForceUserLogout, CFTDOvixForceUserExitField)
    OVIX_CHECK_RESPONSE(OnRspOrderInsert, CFTDOvixInputOrderField)
    OVIX_CHECK_RESPONSE(OnRspOrderAction, CFTDOvixOrderActionField)
    OVIX_CHECK_RESPONSE(OnRspQuoteInsert, CFTDOvixInputQuoteField)
    OVIX_CHECK_RESPONSE(OnRspQuoteAction, CFTDOvixQuoteActionField)
    OVIX_CHECK_RESPONSE(OnRspForQuote, CFTDOvixReqForQuoteField)
    OVIX_CHECK_RESPONSE(OnRspMarginCombAction, CFTDOvixInputMarginCombActionField)
    OVIX_CHECK_RETURN(OnRtnFlowMessageCancel, CFTDOvixFlowMessageCancelField)
    OVIX_CHECK_RETURN(OnRtnTrade, CFTDOvixTradeField)
    OVIX_CHECK_RETURN(OnRtnOrder, CFTDOvixOrderField)
    OVIX_CHECK_ERROR_RETURN(OnErrRtnOrderInsert, CFTDOvixInputOrderField)
    OVIX_CHECK_ERROR_RETURN(OnErrRtnOrderAction, CFTDOvixOrderActionField)
    OVIX_CHECK_RETURN(OnRtnInstrumentStatus, CFTDOvixInstrumentStatusField)
    OVIX_CHECK_RETURN(OnRtnInvestorAccountDeposit, CFTDOvixInvestorAccountDepositResField)
    OVIX_CHECK_RETURN(OnRtnQuote, CFTDOvixRtnQuoteField)
    OVIX_CHECK_ERROR_RETURN(OnErrRtnQuoteInsert, CFTDOvixInputQuoteField)
    OVIX_CHECK_RETURN(OnRtnForQuote, CFTDOvixReqForQuoteField)
    OVIX_CHECK_RETURN(OnRtnMarginCombinationLeg, CFTDOvixMarginCombinationLegField)
    OVIX_CHECK_RETURN(OnRtnMarginCombAction, CFTDOvixInputMarginCombActionField)
    OVIX_CHECK_RESPONSE(OnRspQryOrder, CFTDOvixOrderField)
    OVIX_CHECK_RESPONSE(OnRspQryTrade, CFTDOvixTradeField)
    OVIX_CHECK_RESPONSE(OnRspQryUserInvestor, CFTDOvixRspUserInvestorField)
    OVIX_CHECK_RESPONSE(OnRspQryTradingCode, CFTDOvixRspTradingCodeField)
    OVIX_CHECK_RESPONSE(OnRspQryInvestorAccount, CFTDOvixRspInvestorAccountField)
    OVIX_CHECK_RESPONSE(OnRspQryInstrument, CFTDOvixRspInstrumentField)
    OVIX_CHECK_RESPONSE(OnRspQryExchange, CFTDOvixRspExchangeField)
    OVIX_CHECK_RESPONSE(OnRspQryInvestorPosition, CFTDOvixRspInvestorPositionField)
    OVIX_CHECK_RESPONSE(OnRspSubscribeTopic, CFTDOvixDisseminationField)
    OVIX_CHECK_RESPONSE(OnRspQryComplianceParam, CFTDOvixRspComplianceParamField)
    OVIX_CHECK_RESPONSE(OnRspQryTopic, CFTDOvixDisseminationField)
    OVIX_CHECK_RESPONSE(OnRspQryUser, CFTDOvixUserField)
    OVIX_CHECK_RESPONSE(OnRspQryInvestorFee, CFTDOvixInvestorFeeField)
    OVIX_CHECK_RESPONSE(OnRspQryInvestorMargin, CFTDOvixInvestorMarginField)
    OVIX_CHECK_RESPONSE(OnRspQryInvestorCombPosition, CFTDOvixRspInvestorCombPositionField)
    OVIX_CHECK_RESPONSE(OnRspQryInvestorLegPosition, CFTDOvixRspInvestorLegPositionField)
    OVIX_CHECK_RESPONSE(OnRspQryExchangeRate, CFTDOvixRspExchangeRateField)
    OVIX_CHECK_RETURN(OnRtnDepthMarketData, CFTDOvixDepthMarketDataField)
    OVIX_CHECK_RESPONSE(OnRspSubMarketData, CFTDOvixSpecificInstrumentField)
    OVIX_CHECK_RESPONSE(OnRspUnSubMarketData, CFTDOvixSpecificInstrumentField)
#undef OVIX_CHECK_RESPONSE
#undef OVIX_CHECK_RETURN
#undef OVIX_CHECK_ERROR_RETURN

    bool IsConnected() const {
        return m_bConnected;
    }

private:
    // Reads the whole record (a copy of every byte, which the sanitizer checks
    // against the object's bounds) and finds the zero in every text member.
    template <class TField>
    static void Check(const TField *pRecord) {
        if (pRecord == nullptr) {
            return;
        }
        TField copy;
        // The size comes from the type, not the sender, so a record built in a smaller buffer is
        // caught here.
        std::memcpy(&copy, pRecord, sizeof(copy));
        const CFieldDescriptor *pDescriptor = DescriptorOf<TField>();
        const char *pBytes = reinterpret_cast<const char *>(&copy);
        for (int i = 0; i < pDescriptor->GetMemberCount(); i++) {
            const TFieldMember &member = pDescriptor->GetMember(i);
            // A one-byte member is skipped: its single character leaves no room for a zero, so 'A'
            // there would fail wrongly.
            if (member.nType == FT_STRING && member.nSize > 1) {
                // The search stays within the member, so a zero in the next one does not count:
                // offset 4 and size 9 search bytes 4 to 12.
                FUZZ_CHECK(std::memchr(pBytes + member.nStructOffset, '\0',
                                       static_cast<size_t>(member.nSize)) != nullptr);
            }
        }
    }

    bool m_bConnected = false;
    bool m_bInPackage = false;
};
