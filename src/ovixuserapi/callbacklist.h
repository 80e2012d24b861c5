// The callbacks, written once: the engine's callback interface
// (CUserApiCallback) and the trader facade's forwarding are both expanded
// from this list, so a callback is added here and in the public header.
// OVIX_CALLBACK(name, parameters, arguments) is one of the application's
// callbacks (COvixFtdcTraderCallback, in its slot order); OVIX_ENGINE_CALLBACK
// is one that the engine makes and the trader facade drops. Included with both
// macros defined, so it has no include guard.
OVIX_CALLBACK(OnConnectionUp, (), ())
OVIX_CALLBACK(OnConnectionLost, (int nReason), (nReason))
OVIX_CALLBACK(OnHeartBeatWarning, (int nTimeLapse), (nTimeLapse))
OVIX_CALLBACK(OnPackageStart, (int nTopicID, int nSequenceNo), (nTopicID, nSequenceNo))
OVIX_CALLBACK(OnPackageEnd, (int nTopicID, int nSequenceNo), (nTopicID, nSequenceNo))
OVIX_CALLBACK(OnRspError, (CFTDOvixRspInfoField * pRspInfo, int nRequestID, bool bIsLast),
              (pRspInfo, nRequestID, bIsLast))
OVIX_CALLBACK(OnRspUserLogin,
              (CFTDOvixRspUserLoginField * pRspUserLogin, CFTDOvixRspInfoField *pRspInfo,
               int nRequestID, bool bIsLast),
              (pRspUserLogin, pRspInfo, nRequestID, bIsLast))
OVIX_CALLBACK(OnRspUserLogout,
              (CFTDOvixRspUserLogoutField * pRspUserLogout, CFTDOvixRspInfoField *pRspInfo,
               int nRequestID, bool bIsLast),
              (pRspUserLogout, pRspInfo, nRequestID, bIsLast))
OVIX_CALLBACK(OnRspUserPasswordUpdate,
              (CFTDOvixUserPasswordUpdateField * pUserPasswordUpdate,
               CFTDOvixRspInfoField *pRspInfo, int nRequestID, bool bIsLast),
              (pUserPasswordUpdate, pRspInfo, nRequestID, bIsLast))
OVIX_ENGINE_CALLBACK(OnRspForceUserExit,
                     (CFTDOvixForceUserExitField * pForceUserExit, CFTDOvixRspInfoField *pRspInfo,
                      int nRequestID, bool bIsLast),
                     (pForceUserExit, pRspInfo, nRequestID, bIsLast))
OVIX_ENGINE_CALLBACK(OnRspForceUserLogout,
                     (CFTDOvixForceUserExitField * pForceUserExit, CFTDOvixRspInfoField *pRspInfo,
                      int nRequestID, bool bIsLast),
                     (pForceUserExit, pRspInfo, nRequestID, bIsLast))
OVIX_CALLBACK(OnRspOrderInsert,
              (CFTDOvixInputOrderField * pInputOrder, CFTDOvixRspInfoField *pRspInfo,
               int nRequestID, bool bIsLast),
              (pInputOrder, pRspInfo, nRequestID, bIsLast))
OVIX_CALLBACK(OnRspOrderAction,
              (CFTDOvixOrderActionField * pOrderAction, CFTDOvixRspInfoField *pRspInfo,
               int nRequestID, bool bIsLast),
              (pOrderAction, pRspInfo, nRequestID, bIsLast))
OVIX_CALLBACK(OnRspQuoteInsert,
              (CFTDOvixInputQuoteField * pInputQuote, CFTDOvixRspInfoField *pRspInfo,
               int nRequestID, bool bIsLast),
              (pInputQuote, pRspInfo, nRequestID, bIsLast))
OVIX_CALLBACK(OnRspQuoteAction,
              (CFTDOvixQuoteActionField * pQuoteAction, CFTDOvixRspInfoField *pRspInfo,
               int nRequestID, bool bIsLast),
              (pQuoteAction, pRspInfo, nRequestID, bIsLast))
OVIX_CALLBACK(OnRspForQuote,
              (CFTDOvixReqForQuoteField * pReqForQuote, CFTDOvixRspInfoField *pRspInfo,
               int nRequestID, bool bIsLast),
              (pReqForQuote, pRspInfo, nRequestID, bIsLast))
OVIX_CALLBACK(OnRspMarginCombAction,
              (CFTDOvixInputMarginCombActionField * pInputMarginCombAction,
               CFTDOvixRspInfoField *pRspInfo, int nRequestID, bool bIsLast),
              (pInputMarginCombAction, pRspInfo, nRequestID, bIsLast))
OVIX_CALLBACK(OnRtnFlowMessageCancel, (CFTDOvixFlowMessageCancelField * pFlowMessageCancel),
              (pFlowMessageCancel))
OVIX_CALLBACK(OnRtnTrade, (CFTDOvixTradeField * pTrade), (pTrade))
OVIX_CALLBACK(OnRtnOrder, (CFTDOvixOrderField * pOrder), (pOrder))
OVIX_CALLBACK(OnErrRtnOrderInsert,
              (CFTDOvixInputOrderField * pInputOrder, CFTDOvixRspInfoField *pRspInfo),
              (pInputOrder, pRspInfo))
OVIX_CALLBACK(OnErrRtnOrderAction,
              (CFTDOvixOrderActionField * pOrderAction, CFTDOvixRspInfoField *pRspInfo),
              (pOrderAction, pRspInfo))
OVIX_CALLBACK(OnRtnInstrumentStatus, (CFTDOvixInstrumentStatusField * pInstrumentStatus),
              (pInstrumentStatus))
OVIX_CALLBACK(OnRtnInvestorAccountDeposit,
              (CFTDOvixInvestorAccountDepositResField * pInvestorAccountDepositRes),
              (pInvestorAccountDepositRes))
OVIX_CALLBACK(OnRtnQuote, (CFTDOvixRtnQuoteField * pRtnQuote), (pRtnQuote))
OVIX_CALLBACK(OnErrRtnQuoteInsert,
              (CFTDOvixInputQuoteField * pInputQuote, CFTDOvixRspInfoField *pRspInfo),
              (pInputQuote, pRspInfo))
OVIX_CALLBACK(OnRtnForQuote, (CFTDOvixReqForQuoteField * pReqForQuote), (pReqForQuote))
OVIX_CALLBACK(OnRtnMarginCombinationLeg,
              (CFTDOvixMarginCombinationLegField * pMarginCombinationLeg), (pMarginCombinationLeg))
OVIX_CALLBACK(OnRtnMarginCombAction, (CFTDOvixInputMarginCombActionField * pInputMarginCombAction),
              (pInputMarginCombAction))
OVIX_CALLBACK(OnRspQryOrder,
              (CFTDOvixOrderField * pOrder, CFTDOvixRspInfoField *pRspInfo, int nRequestID,
               bool bIsLast),
              (pOrder, pRspInfo, nRequestID, bIsLast))
OVIX_CALLBACK(OnRspQryTrade,
              (CFTDOvixTradeField * pTrade, CFTDOvixRspInfoField *pRspInfo, int nRequestID,
               bool bIsLast),
              (pTrade, pRspInfo, nRequestID, bIsLast))
OVIX_CALLBACK(OnRspQryUserInvestor,
              (CFTDOvixRspUserInvestorField * pRspUserInvestor, CFTDOvixRspInfoField *pRspInfo,
               int nRequestID, bool bIsLast),
              (pRspUserInvestor, pRspInfo, nRequestID, bIsLast))
OVIX_CALLBACK(OnRspQryTradingCode,
              (CFTDOvixRspTradingCodeField * pRspTradingCode, CFTDOvixRspInfoField *pRspInfo,
               int nRequestID, bool bIsLast),
              (pRspTradingCode, pRspInfo, nRequestID, bIsLast))
OVIX_CALLBACK(OnRspQryInvestorAccount,
              (CFTDOvixRspInvestorAccountField * pRspInvestorAccount,
               CFTDOvixRspInfoField *pRspInfo, int nRequestID, bool bIsLast),
              (pRspInvestorAccount, pRspInfo, nRequestID, bIsLast))
OVIX_CALLBACK(OnRspQryInstrument,
              (CFTDOvixRspInstrumentField * pRspInstrument, CFTDOvixRspInfoField *pRspInfo,
               int nRequestID, bool bIsLast),
              (pRspInstrument, pRspInfo, nRequestID, bIsLast))
OVIX_CALLBACK(OnRspQryExchange,
              (CFTDOvixRspExchangeField * pRspExchange, CFTDOvixRspInfoField *pRspInfo,
               int nRequestID, bool bIsLast),
              (pRspExchange, pRspInfo, nRequestID, bIsLast))
OVIX_CALLBACK(OnRspQryInvestorPosition,
              (CFTDOvixRspInvestorPositionField * pRspInvestorPosition,
               CFTDOvixRspInfoField *pRspInfo, int nRequestID, bool bIsLast),
              (pRspInvestorPosition, pRspInfo, nRequestID, bIsLast))
OVIX_CALLBACK(OnRspSubscribeTopic,
              (CFTDOvixDisseminationField * pDissemination, CFTDOvixRspInfoField *pRspInfo,
               int nRequestID, bool bIsLast),
              (pDissemination, pRspInfo, nRequestID, bIsLast))
OVIX_CALLBACK(OnRspQryComplianceParam,
              (CFTDOvixRspComplianceParamField * pRspComplianceParam,
               CFTDOvixRspInfoField *pRspInfo, int nRequestID, bool bIsLast),
              (pRspComplianceParam, pRspInfo, nRequestID, bIsLast))
OVIX_CALLBACK(OnRspQryTopic,
              (CFTDOvixDisseminationField * pDissemination, CFTDOvixRspInfoField *pRspInfo,
               int nRequestID, bool bIsLast),
              (pDissemination, pRspInfo, nRequestID, bIsLast))
OVIX_ENGINE_CALLBACK(OnRspQryUser,
                     (CFTDOvixUserField * pUser, CFTDOvixRspInfoField *pRspInfo, int nRequestID,
                      bool bIsLast),
                     (pUser, pRspInfo, nRequestID, bIsLast))
OVIX_CALLBACK(OnRspQryInvestorFee,
              (CFTDOvixInvestorFeeField * pInvestorFee, CFTDOvixRspInfoField *pRspInfo,
               int nRequestID, bool bIsLast),
              (pInvestorFee, pRspInfo, nRequestID, bIsLast))
OVIX_CALLBACK(OnRspQryInvestorMargin,
              (CFTDOvixInvestorMarginField * pInvestorMargin, CFTDOvixRspInfoField *pRspInfo,
               int nRequestID, bool bIsLast),
              (pInvestorMargin, pRspInfo, nRequestID, bIsLast))
OVIX_CALLBACK(OnRspQryInvestorCombPosition,
              (CFTDOvixRspInvestorCombPositionField * pRspInvestorCombPosition,
               CFTDOvixRspInfoField *pRspInfo, int nRequestID, bool bIsLast),
              (pRspInvestorCombPosition, pRspInfo, nRequestID, bIsLast))
OVIX_CALLBACK(OnRspQryInvestorLegPosition,
              (CFTDOvixRspInvestorLegPositionField * pRspInvestorLegPosition,
               CFTDOvixRspInfoField *pRspInfo, int nRequestID, bool bIsLast),
              (pRspInvestorLegPosition, pRspInfo, nRequestID, bIsLast))
OVIX_CALLBACK(OnRspQryExchangeRate,
              (CFTDOvixRspExchangeRateField * pRspExchangeRate, CFTDOvixRspInfoField *pRspInfo,
               int nRequestID, bool bIsLast),
              (pRspExchangeRate, pRspInfo, nRequestID, bIsLast))
OVIX_ENGINE_CALLBACK(OnRtnDepthMarketData, (CFTDOvixDepthMarketDataField * pDepthMarketData),
                     (pDepthMarketData))
OVIX_ENGINE_CALLBACK(OnRspSubMarketData,
                     (CFTDOvixSpecificInstrumentField * pSpecificInstrument,
                      CFTDOvixRspInfoField *pRspInfo, int nRequestID, bool bIsLast),
                     (pSpecificInstrument, pRspInfo, nRequestID, bIsLast))
OVIX_ENGINE_CALLBACK(OnRspUnSubMarketData,
                     (CFTDOvixSpecificInstrumentField * pSpecificInstrument,
                      CFTDOvixRspInfoField *pRspInfo, int nRequestID, bool bIsLast),
                     (pSpecificInstrument, pRspInfo, nRequestID, bIsLast))
