// The package catalogue: every transaction id (TID) of the protocol with the
// fields its package carries, in writing order, and how often each may occur.
// A response's TID is its request's plus one (0x5059 is answered by 0x5060).
// The occurrence bounds describe the protocol; receivers do not enforce them.
#pragma once

#include "ftdcprotocol/fielddescriptor.h"

struct TFieldUse {
    unsigned short wFid;
    const CFieldDescriptor *pDescriptor;
    int nMinOccur;
    int nMaxOccur;  // 1000: repeats, and may continue in further packages
};

// The series a request travels on: 0 sent directly, 1 dialog, 4 queries.
const int FROM_FRONT = -1;  // a package the front sends

struct TPackageDefine {
    unsigned int nTid;
    int nSeries;  // FROM_FRONT, or the series of a request
    int nFieldCount;
    const TFieldUse *pFieldUse;
};

// The define of a TID; null for a TID that is not in the catalogue.
const TPackageDefine *FindPackageDefine(unsigned int nTid);

// All defines, ordered by TID.
const TPackageDefine *GetPackageDefines(int *pCount);

const unsigned int TID_RspError = 0x5000;
const unsigned int TID_ReqUserLogin = 0x5001;
const unsigned int TID_RspUserLogin = 0x5002;
const unsigned int TID_ReqUserLogout = 0x5003;
const unsigned int TID_RspUserLogout = 0x5004;
const unsigned int TID_ReqUserPasswordUpdate = 0x5005;
const unsigned int TID_RspUserPasswordUpdate = 0x5006;
const unsigned int TID_ReqForceUserExit = 0x5007;
const unsigned int TID_RspForceUserExit = 0x5008;
const unsigned int TID_ReqForceUserLogout = 0x5009;
const unsigned int TID_RspForceUserLogout = 0x500A;
const unsigned int TID_ReqDumpMemDb = 0x501B;
const unsigned int TID_ReqOrderInsert = 0x5020;
const unsigned int TID_RspOrderInsert = 0x5021;
const unsigned int TID_ReqOrderAction = 0x5022;
const unsigned int TID_RspOrderAction = 0x5023;
const unsigned int TID_ReqQuoteInsert = 0x5024;
const unsigned int TID_RspQuoteInsert = 0x5025;
const unsigned int TID_ReqQuoteAction = 0x5026;
const unsigned int TID_RspQuoteAction = 0x5027;
const unsigned int TID_ReqForQuote = 0x5028;
const unsigned int TID_RspForQuote = 0x5029;
const unsigned int TID_ReqMarginCombAction = 0x502A;
const unsigned int TID_RspMarginCombAction = 0x502B;
const unsigned int TID_RtnFlowMessageCancel = 0x5030;
const unsigned int TID_RtnDisseminationStart = 0x5031;
const unsigned int TID_RtnTrade = 0x5032;
const unsigned int TID_RtnOrder = 0x5033;
const unsigned int TID_ErrRtnOrderInsert = 0x5034;
const unsigned int TID_ErrRtnOrderAction = 0x5035;
const unsigned int TID_RtnInstrumentStatus = 0x5036;
const unsigned int TID_RtnInvestorAccountDeposit = 0x5037;
const unsigned int TID_RtnQuote = 0x5038;
const unsigned int TID_ErrRtnQuoteInsert = 0x5039;
const unsigned int TID_RtnForQuote = 0x503A;
const unsigned int TID_RtnMarginCombinationLeg = 0x503B;
const unsigned int TID_RtnMarginCombAction = 0x503C;
const unsigned int TID_ReqQryOrder = 0x5041;
const unsigned int TID_RspQryOrder = 0x5042;
const unsigned int TID_ReqQryTrade = 0x5043;
const unsigned int TID_RspQryTrade = 0x5044;
const unsigned int TID_ReqQryUserInvestor = 0x5045;
const unsigned int TID_RspQryUserInvestor = 0x5046;
const unsigned int TID_ReqQryTradingCode = 0x5047;
const unsigned int TID_RspQryTradingCode = 0x5048;
const unsigned int TID_ReqQryInvestorAccount = 0x5049;
const unsigned int TID_RspQryInvestorAccount = 0x504A;
const unsigned int TID_ReqQryInstrument = 0x504B;
const unsigned int TID_RspQryInstrument = 0x504C;
const unsigned int TID_ReqQryExchange = 0x504D;
const unsigned int TID_RspQryExchange = 0x504E;
const unsigned int TID_ReqQryInvestorPosition = 0x504F;
const unsigned int TID_RspQryInvestorPosition = 0x5050;
const unsigned int TID_ReqSubscribeTopic = 0x5051;
const unsigned int TID_RspSubscribeTopic = 0x5052;
const unsigned int TID_ReqQryComplianceParam = 0x5053;
const unsigned int TID_RspQryComplianceParam = 0x5054;
const unsigned int TID_ReqQryTopic = 0x5055;
const unsigned int TID_RspQryTopic = 0x5056;
const unsigned int TID_ReqQryUser = 0x5057;
const unsigned int TID_RspQryUser = 0x5058;
const unsigned int TID_ReqQryInvestorFee = 0x5059;
const unsigned int TID_RspQryInvestorFee = 0x5060;
const unsigned int TID_ReqQryInvestorMargin = 0x5061;
const unsigned int TID_RspQryInvestorMargin = 0x5062;
const unsigned int TID_ReqQryInvestorCombPosition = 0x5063;
const unsigned int TID_RspQryInvestorCombPosition = 0x5064;
const unsigned int TID_ReqQryInvestorLegPosition = 0x5065;
const unsigned int TID_RspQryInvestorLegPosition = 0x5066;
const unsigned int TID_ReqQryExchangeRate = 0x5067;
const unsigned int TID_RspQryExchangeRate = 0x5068;
const unsigned int TID_RtnMarketDataUpdate = 0x5070;
const unsigned int TID_RtnDepthMarketData = 0x5071;
const unsigned int TID_ReqSubMarketData = 0x5072;
const unsigned int TID_RspSubMarketData = 0x5073;
const unsigned int TID_ReqUnSubMarketData = 0x5074;
const unsigned int TID_RspUnSubMarketData = 0x5075;