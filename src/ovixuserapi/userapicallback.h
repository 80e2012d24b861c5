// The engine's callback interface: the application's 43 callbacks plus the
// six that the trader facade receives and drops (forced exits, the user query
// and market data). Every operation has an empty default body. Called on the
// worker thread only, one call at a time.
#pragma once

#include "OvixFtdcUserApiStruct.h"

class CUserApiCallback {
public:
    virtual ~CUserApiCallback() {}
    virtual void OnConnectionUp() {}
    virtual void OnConnectionLost(int /*nReason*/) {}
    virtual void OnHeartBeatWarning(int /*nTimeLapse*/) {}
    virtual void OnPackageStart(int /*nTopicID*/, int /*nSequenceNo*/) {}
    virtual void OnPackageEnd(int /*nTopicID*/, int /*nSequenceNo*/) {}
    virtual void OnRspError(CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                            bool /*bIsLast*/) {}
    virtual void OnRspUserLogin(CFTDOvixRspUserLoginField * /*pRspUserLogin*/,
                                CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                bool /*bIsLast*/) {}
    virtual void OnRspUserLogout(CFTDOvixRspUserLogoutField * /*pRspUserLogout*/,
                                 CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                 bool /*bIsLast*/) {}
    virtual void OnRspUserPasswordUpdate(CFTDOvixUserPasswordUpdateField * /*pUserPasswordUpdate*/,
                                         CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                         bool /*bIsLast*/) {}
    virtual void OnRspForceUserExit(CFTDOvixForceUserExitField * /*pForceUserExit*/,
                                    CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                    bool /*bIsLast*/) {}
    virtual void OnRspForceUserLogout(CFTDOvixForceUserExitField * /*pForceUserExit*/,
                                      CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                      bool /*bIsLast*/) {}
    virtual void OnRspOrderInsert(CFTDOvixInputOrderField * /*pInputOrder*/,
                                  CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                  bool /*bIsLast*/) {}
    virtual void OnRspOrderAction(CFTDOvixOrderActionField * /*pOrderAction*/,
                                  CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                  bool /*bIsLast*/) {}
    virtual void OnRspQuoteInsert(CFTDOvixInputQuoteField * /*pInputQuote*/,
                                  CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                  bool /*bIsLast*/) {}
    virtual void OnRspQuoteAction(CFTDOvixQuoteActionField * /*pQuoteAction*/,
                                  CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                  bool /*bIsLast*/) {}
    virtual void OnRspForQuote(CFTDOvixReqForQuoteField * /*pReqForQuote*/,
                               CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                               bool /*bIsLast*/) {}
    virtual void OnRspMarginCombAction(
        CFTDOvixInputMarginCombActionField * /*pInputMarginCombAction*/,
        CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void OnRtnFlowMessageCancel(CFTDOvixFlowMessageCancelField * /*pFlowMessageCancel*/) {}
    virtual void OnRtnTrade(CFTDOvixTradeField * /*pTrade*/) {}
    virtual void OnRtnOrder(CFTDOvixOrderField * /*pOrder*/) {}
    virtual void OnErrRtnOrderInsert(CFTDOvixInputOrderField * /*pInputOrder*/,
                                     CFTDOvixRspInfoField * /*pRspInfo*/) {}
    virtual void OnErrRtnOrderAction(CFTDOvixOrderActionField * /*pOrderAction*/,
                                     CFTDOvixRspInfoField * /*pRspInfo*/) {}
    virtual void OnRtnInstrumentStatus(CFTDOvixInstrumentStatusField * /*pInstrumentStatus*/) {}
    virtual void OnRtnInvestorAccountDeposit(
        CFTDOvixInvestorAccountDepositResField * /*pInvestorAccountDepositRes*/) {}
    virtual void OnRtnQuote(CFTDOvixRtnQuoteField * /*pRtnQuote*/) {}
    virtual void OnErrRtnQuoteInsert(CFTDOvixInputQuoteField * /*pInputQuote*/,
                                     CFTDOvixRspInfoField * /*pRspInfo*/) {}
    virtual void OnRtnForQuote(CFTDOvixReqForQuoteField * /*pReqForQuote*/) {}
    virtual void OnRtnMarginCombinationLeg(
        CFTDOvixMarginCombinationLegField * /*pMarginCombinationLeg*/) {}
    virtual void OnRtnMarginCombAction(
        CFTDOvixInputMarginCombActionField * /*pInputMarginCombAction*/) {}
    virtual void OnRspQryOrder(CFTDOvixOrderField * /*pOrder*/, CFTDOvixRspInfoField * /*pRspInfo*/,
                               int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void OnRspQryTrade(CFTDOvixTradeField * /*pTrade*/, CFTDOvixRspInfoField * /*pRspInfo*/,
                               int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void OnRspQryUserInvestor(CFTDOvixRspUserInvestorField * /*pRspUserInvestor*/,
                                      CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                      bool /*bIsLast*/) {}
    virtual void OnRspQryTradingCode(CFTDOvixRspTradingCodeField * /*pRspTradingCode*/,
                                     CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                     bool /*bIsLast*/) {}
    virtual void OnRspQryInvestorAccount(CFTDOvixRspInvestorAccountField * /*pRspInvestorAccount*/,
                                         CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                         bool /*bIsLast*/) {}
    virtual void OnRspQryInstrument(CFTDOvixRspInstrumentField * /*pRspInstrument*/,
                                    CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                    bool /*bIsLast*/) {}
    virtual void OnRspQryExchange(CFTDOvixRspExchangeField * /*pRspExchange*/,
                                  CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                  bool /*bIsLast*/) {}
    virtual void OnRspQryInvestorPosition(
        CFTDOvixRspInvestorPositionField * /*pRspInvestorPosition*/,
        CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void OnRspSubscribeTopic(CFTDOvixDisseminationField * /*pDissemination*/,
                                     CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                     bool /*bIsLast*/) {}
    virtual void OnRspQryComplianceParam(CFTDOvixRspComplianceParamField * /*pRspComplianceParam*/,
                                         CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                         bool /*bIsLast*/) {}
    virtual void OnRspQryTopic(CFTDOvixDisseminationField * /*pDissemination*/,
                               CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                               bool /*bIsLast*/) {}
    virtual void OnRspQryUser(CFTDOvixUserField * /*pUser*/, CFTDOvixRspInfoField * /*pRspInfo*/,
                              int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void OnRspQryInvestorFee(CFTDOvixInvestorFeeField * /*pInvestorFee*/,
                                     CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                     bool /*bIsLast*/) {}
    virtual void OnRspQryInvestorMargin(CFTDOvixInvestorMarginField * /*pInvestorMargin*/,
                                        CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                        bool /*bIsLast*/) {}
    virtual void OnRspQryInvestorCombPosition(
        CFTDOvixRspInvestorCombPositionField * /*pRspInvestorCombPosition*/,
        CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void OnRspQryInvestorLegPosition(
        CFTDOvixRspInvestorLegPositionField * /*pRspInvestorLegPosition*/,
        CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/, bool /*bIsLast*/) {}
    virtual void OnRspQryExchangeRate(CFTDOvixRspExchangeRateField * /*pRspExchangeRate*/,
                                      CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                      bool /*bIsLast*/) {}
    virtual void OnRtnDepthMarketData(CFTDOvixDepthMarketDataField * /*pDepthMarketData*/) {}
    virtual void OnRspSubMarketData(CFTDOvixSpecificInstrumentField * /*pSpecificInstrument*/,
                                    CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                    bool /*bIsLast*/) {}
    virtual void OnRspUnSubMarketData(CFTDOvixSpecificInstrumentField * /*pSpecificInstrument*/,
                                      CFTDOvixRspInfoField * /*pRspInfo*/, int /*nRequestID*/,
                                      bool /*bIsLast*/) {}
};
