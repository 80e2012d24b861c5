// What the end-to-end trader API tests share: a callback object that records
// every callback as a line of text, and a fixture with a front simulator on
// loopback, a flow directory of the test's own and the usual steps of a
// session (connect, log in, insert an order). The API side goes through the
// public header only; the front side builds its packages with the protocol's
// own headers. The fixture releases every API object it made before the
// callback objects and the fronts go.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "OvixFtdcTraderApi.h"
#include "eventlines.h"
#include "frontkit.h"
#include "frontscript.h"
#include "frontsim.h"
#include "ftdcprotocol/ftdcpackage.h"
#include "ftdcprotocol/ftdfields.h"
#include "ftdcprotocol/ftdpackagedefines.h"
#include "ovixuserapi/flowdir.h"
#include "testrequests.h"
#include "waitfor.h"

const uint16_t PRIVATE_SERIES = 2;

// Every callback as one line: "up", "lost <reason>", "start <topic> <number>",
// "end <topic> <number>", "<response> <request id>[ last]", "OnRtnOrder
// <OrderSysID>", and the name alone for the other returns and error returns.
// Callbacks come on the worker thread, the test reads on its own.
class CEventRecorder final : public COvixFtdcTraderCallback, public CEventLines {
public:
    void OnConnectionUp() override { Add("up"); }
    void OnConnectionLost(int nReason) override { Add("lost " + std::to_string(nReason)); }
    void OnHeartBeatWarning(int nTimeLapse) override {
        Add("heartbeat " + std::to_string(nTimeLapse));
    }
    void OnPackageStart(int nTopicID, int nSequenceNo) override {
        Add("start " + std::to_string(nTopicID) + " " + std::to_string(nSequenceNo));
    }
    void OnPackageEnd(int nTopicID, int nSequenceNo) override {
        Add("end " + std::to_string(nTopicID) + " " + std::to_string(nSequenceNo));
    }
    void OnRspError(CFTDOvixRspInfoField *, int nRequestID, bool bIsLast) override {
        AddResponse("OnRspError", nRequestID, bIsLast);
    }
    void OnRtnOrder(CFTDOvixOrderField *pOrder) override {
        Add(std::string("OnRtnOrder ") + pOrder->OrderSysID);
    }

#define OVIX_RECORD_RSP(name, type)                                                    \
    void name(type *, CFTDOvixRspInfoField *, int nRequestID, bool bIsLast) override { \
        AddResponse(#name, nRequestID, bIsLast);                                       \
    }
#define OVIX_RECORD_RTN(name, type) \
    void name(type *) override {    \
        Add(#name);                 \
    }
#define OVIX_RECORD_ERR_RTN(name, type)                  \
    void name(type *, CFTDOvixRspInfoField *) override { \
        Add(#name);                                      \
    }
    OVIX_RECORD_RSP(OnRspUserLogin, CFTDOvixRspUserLoginField)
    OVIX_RECORD_RSP(OnRspUserLogout, CFTDOvixRspUserLogoutField)
    OVIX_RECORD_RSP(OnRspUserPasswordUpdate, CFTDOvixUserPasswordUpdateField)
    OVIX_RECORD_RSP(OnRspOrderInsert, CFTDOvixInputOrderField)
    OVIX_RECORD_RSP(OnRspOrderAction, CFTDOvixOrderActionField)
    OVIX_RECORD_RSP(OnRspQuoteInsert, CFTDOvixInputQuoteField)
    OVIX_RECORD_RSP(OnRspQuoteAction, CFTDOvixQuoteActionField)
    OVIX_RECORD_RSP(OnRspForQuote, CFTDOvixReqForQuoteField)
    OVIX_RECORD_RSP(OnRspMarginCombAction, CFTDOvixInputMarginCombActionField)
    OVIX_RECORD_RTN(OnRtnFlowMessageCancel, CFTDOvixFlowMessageCancelField)
    OVIX_RECORD_RTN(OnRtnTrade, CFTDOvixTradeField)
    OVIX_RECORD_ERR_RTN(OnErrRtnOrderInsert, CFTDOvixInputOrderField)
    OVIX_RECORD_ERR_RTN(OnErrRtnOrderAction, CFTDOvixOrderActionField)
    OVIX_RECORD_RTN(OnRtnInstrumentStatus, CFTDOvixInstrumentStatusField)
    OVIX_RECORD_RTN(OnRtnInvestorAccountDeposit, CFTDOvixInvestorAccountDepositResField)
    OVIX_RECORD_RTN(OnRtnQuote, CFTDOvixRtnQuoteField)
    OVIX_RECORD_ERR_RTN(OnErrRtnQuoteInsert, CFTDOvixInputQuoteField)
    OVIX_RECORD_RTN(OnRtnForQuote, CFTDOvixReqForQuoteField)
    OVIX_RECORD_RTN(OnRtnMarginCombinationLeg, CFTDOvixMarginCombinationLegField)
    OVIX_RECORD_RTN(OnRtnMarginCombAction, CFTDOvixInputMarginCombActionField)
    OVIX_RECORD_RSP(OnRspQryOrder, CFTDOvixOrderField)
    OVIX_RECORD_RSP(OnRspQryTrade, CFTDOvixTradeField)
    OVIX_RECORD_RSP(OnRspQryUserInvestor, CFTDOvixRspUserInvestorField)
    OVIX_RECORD_RSP(OnRspQryTradingCode, CFTDOvixRspTradingCodeField)
    OVIX_RECORD_RSP(OnRspQryInvestorAccount, CFTDOvixRspInvestorAccountField)
    OVIX_RECORD_RSP(OnRspQryInstrument, CFTDOvixRspInstrumentField)
    OVIX_RECORD_RSP(OnRspQryExchange, CFTDOvixRspExchangeField)
    OVIX_RECORD_RSP(OnRspQryInvestorPosition, CFTDOvixRspInvestorPositionField)
    OVIX_RECORD_RSP(OnRspSubscribeTopic, CFTDOvixDisseminationField)
    OVIX_RECORD_RSP(OnRspQryComplianceParam, CFTDOvixRspComplianceParamField)
    OVIX_RECORD_RSP(OnRspQryTopic, CFTDOvixDisseminationField)
    OVIX_RECORD_RSP(OnRspQryInvestorFee, CFTDOvixInvestorFeeField)
    OVIX_RECORD_RSP(OnRspQryInvestorMargin, CFTDOvixInvestorMarginField)
    OVIX_RECORD_RSP(OnRspQryInvestorCombPosition, CFTDOvixRspInvestorCombPositionField)
    OVIX_RECORD_RSP(OnRspQryInvestorLegPosition, CFTDOvixRspInvestorLegPositionField)
    OVIX_RECORD_RSP(OnRspQryExchangeRate, CFTDOvixRspExchangeRateField)
#undef OVIX_RECORD_RSP
#undef OVIX_RECORD_RTN
#undef OVIX_RECORD_ERR_RTN

private:
    void AddResponse(const char *pszName, int nRequestID, bool bIsLast) {
        Add(std::string(pszName) + " " + std::to_string(nRequestID) + (bIsLast ? " last" : ""));
    }
};

// An order return on the private topic, numbered nNumber, whose OrderSysID is
// the number.
inline void SendPrivateOrder(CFrontSimulator &front, unsigned int nNumber) {
    CFTDOvixOrderField order;
    std::memset(&order, 0, sizeof(order));
    std::snprintf(order.OrderSysID, sizeof(order.OrderSysID), "%u", nNumber);
    front.Send(TID_RtnOrder, PRIVATE_SERIES, nNumber, 0, FTDC_CHAIN_LAST,
               [&](CFtdcPackage &package) {
                   package.AddField(DescriptorOf<CFTDOvixOrderField>(), &order);
               });
}

// The login answered, and the front-side checks of the login and the order.
// True once the login was answered.
inline bool Login(COvixFtdcTraderApi *pApi, CEventRecorder &spi, int nRequestID) {
    return ReqLogin(pApi, nRequestID) == 0 && WaitFor([&] {
               return spi.Has("OnRspUserLogin " + std::to_string(nRequestID) + " last");
           });
}

// Tables of cases name each case by its pszName, in test names and in output.
template <class TCase>
std::string CaseName(const testing::TestParamInfo<TCase> &info) {
    return info.param.pszName;
}

class TraderApiFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_front.Start());
        m_front.SetResponder(AnswerAsFront);
    }
    void TearDown() override {
        while (!m_apis.empty()) {
            Release(m_apis.back());
        }
        m_front.Stop();
        m_otherFront.Stop();
    }

    // A new API object on the flow path with the callback object (none when
    // null) and the front on nPort; not started.
    COvixFtdcTraderApi *NewApi(COvixFtdcTraderCallback *pSpi, const std::string &flowPath,
                               int nPort) {
        COvixFtdcTraderApi *pApi = COvixFtdcTraderApi::CreateFtdcTraderApi(flowPath.c_str());
        m_apis.push_back(pApi);
        if (pSpi != nullptr) {
            pApi->SetCallback(pSpi);
        }
        std::string front = "tcp://127.0.0.1:" + std::to_string(nPort);
        pApi->AddFront(&front[0]);
        return pApi;
    }
    // A started API object with the private topic subscribed, once it is
    // connected; null (and a failure) when the connection does not come up.
    COvixFtdcTraderApi *Connect(CEventRecorder &spi, int nResumeType, CFrontSimulator &front,
                                const std::string &flowPath) {
        COvixFtdcTraderApi *pApi = NewApi(&spi, flowPath, front.GetPort());
        pApi->SubscribePrivate(nResumeType);
        pApi->Init();
        if (!WaitFor([&] { return spi.Has("up"); })) {
            ADD_FAILURE() << "no connection";
            return nullptr;
        }
        return pApi;
    }
    COvixFtdcTraderApi *Connect(CEventRecorder &spi, int nResumeType) {
        return Connect(spi, nResumeType, m_front, m_flowDir.Path());
    }
    void Release(COvixFtdcTraderApi *pApi) {
        for (auto it = m_apis.begin(); it != m_apis.end(); ++it) {
            if (*it == pApi) {
                m_apis.erase(it);
                break;
            }
        }
        pApi->Release();
    }

    CFlowDirectory m_flowDir;
    CFrontSimulator m_front;
    CFrontSimulator m_otherFront;  // started by the tests that need two
    CEventRecorder m_spi;
    CEventRecorder m_otherSpi;
    std::vector<COvixFtdcTraderApi *> m_apis;
};
