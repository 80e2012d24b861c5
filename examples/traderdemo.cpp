// A sample trading application: connects to a front, logs in, subscribes the
// private topic, buys 2 ab2701 and sells 1 (so that one lot trades, even with
// no one else on the market), cancels the rest of the buy, queries the
// exchange and the positions, prints every callback it receives, then logs
// out. `make demo` runs two of them against ovix-frontsim.
//
//   traderdemo tcp://127.0.0.1:17001 <broker> <user> <password> <investor>
//
// It uses the public headers only and links the shared library.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "OvixFtdcTraderApi.h"

namespace {

// The callback object. Every callback runs on the library's worker thread,
// one at a time; the records passed in are valid only during the call, so
// anything kept must be copied. Callbacks that are not overridden do nothing.
class CDemoCallback : public COvixFtdcTraderCallback {
public:
    void OnConnectionUp() {
        std::printf("OnConnectionUp\n");
        Signal(m_bConnected);
    }
    void OnConnectionLost(int nReason) {
        // The library reconnects by itself 5 s later; log in again then.
        std::printf("OnConnectionLost reason=0x%x\n", nReason);
    }
    void OnHeartBeatWarning(int nTimeLapse) {
        std::printf("OnHeartBeatWarning %d s of silence\n", nTimeLapse);
    }
    void OnPackageStart(int nTopicID, int nSequenceNo) {
        std::printf("OnPackageStart topic=%d number=%d\n", nTopicID, nSequenceNo);
    }
    void OnPackageEnd(int nTopicID, int nSequenceNo) {
        std::printf("OnPackageEnd topic=%d number=%d\n", nTopicID, nSequenceNo);
    }
    void OnRspError(CFTDOvixRspInfoField *pRspInfo, int nRequestID, bool /*bIsLast*/) {
        std::printf("OnRspError request=%d %s\n", nRequestID, Info(pRspInfo));
    }
    void OnRspUserLogin(CFTDOvixRspUserLoginField *pLogin, CFTDOvixRspInfoField *pRspInfo,
                        int nRequestID, bool /*bIsLast*/) {
        std::printf("OnRspUserLogin request=%d trading day=%s %s\n", nRequestID,
                    pLogin != NULL ? pLogin->TradingDay : "", Info(pRspInfo));
        if (pLogin != NULL) {
            m_nLastLocalId = std::atoi(pLogin->MaxOrderLocalID);
        }
        m_bLoginOk = pRspInfo == NULL || pRspInfo->ErrorID == 0;
        Signal(m_bLoggedIn);
    }
    void OnRspUserLogout(CFTDOvixRspUserLogoutField *pLogout, CFTDOvixRspInfoField *pRspInfo,
                         int nRequestID, bool /*bIsLast*/) {
        std::printf("OnRspUserLogout request=%d user=%s %s\n", nRequestID,
                    pLogout != NULL ? pLogout->UserID : "", Info(pRspInfo));
        Signal(m_bLoggedOut);
    }
    void OnRspOrderInsert(CFTDOvixInputOrderField *pOrder, CFTDOvixRspInfoField *pRspInfo,
                          int nRequestID, bool /*bIsLast*/) {
        std::printf("OnRspOrderInsert request=%d instrument=%s %s\n", nRequestID,
                    pOrder != NULL ? pOrder->InstrumentID : "", Info(pRspInfo));
    }
    void OnRtnOrder(CFTDOvixOrderField *pOrder) {
        std::printf("OnRtnOrder order=%s local=%s instrument=%s status=%c traded=%d remain=%d\n",
                    pOrder->OrderSysID, pOrder->UserOrderLocalID, pOrder->InstrumentID,
                    pOrder->OrderStatus, pOrder->VolumeTraded, pOrder->VolumeRemain);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (std::strcmp(pOrder->UserOrderLocalID, m_szBuyLocalId) == 0) {
            std::strcpy(m_szBuySysId, pOrder->OrderSysID);
        }
    }
    void OnErrRtnOrderInsert(CFTDOvixInputOrderField *pOrder, CFTDOvixRspInfoField *pRspInfo) {
        std::printf("OnErrRtnOrderInsert local=%s %s\n",
                    pOrder != NULL ? pOrder->UserOrderLocalID : "", Info(pRspInfo));
    }
    void OnRtnTrade(CFTDOvixTradeField *pTrade) {
        std::printf("OnRtnTrade trade=%s order=%s %c price=%.2f volume=%d\n", pTrade->TradeID,
                    pTrade->OrderSysID, pTrade->Direction, pTrade->TradePrice, pTrade->TradeVolume);
        // Our sell, whoever bought.
        if (std::strcmp(pTrade->UserOrderLocalID, m_szSellLocalId) == 0) {
            Signal(m_bTraded);
        }
    }
    void OnRspOrderAction(CFTDOvixOrderActionField *pAction, CFTDOvixRspInfoField *pRspInfo,
                          int nRequestID, bool /*bIsLast*/) {
        std::printf("OnRspOrderAction request=%d order=%s %s\n", nRequestID,
                    pAction != NULL ? pAction->OrderSysID : "", Info(pRspInfo));
        Signal(m_bCancelled);
    }
    void OnRspQryInvestorPosition(CFTDOvixRspInvestorPositionField *pPosition,
                                  CFTDOvixRspInfoField *pRspInfo, int nRequestID, bool bIsLast) {
        if (pPosition != NULL) {
            std::printf("OnRspQryInvestorPosition request=%d %s %c position=%d yesterday=%d\n",
                        nRequestID, pPosition->InstrumentID, pPosition->Direction,
                        pPosition->Position, pPosition->YdPosition);
        } else {
            std::printf("OnRspQryInvestorPosition request=%d (none) %s\n", nRequestID,
                        Info(pRspInfo));
        }
        if (bIsLast) {
            Signal(m_bPositions);
        }
    }
    void OnRspQryExchange(CFTDOvixRspExchangeField *pExchange, CFTDOvixRspInfoField *pRspInfo,
                          int nRequestID, bool bIsLast) {
        std::printf("OnRspQryExchange request=%d exchange=%s last=%d %s\n", nRequestID,
                    pExchange != NULL ? pExchange->ExchangeID : "(none)", bIsLast, Info(pRspInfo));
        if (bIsLast) {
            Signal(m_bQueried);
        }
    }

    // Waits up to 10 s for a callback to have set the flag.
    bool WaitFor(const bool &bFlag) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return bFlag; });
    }

    bool m_bConnected = false;
    bool m_bLoggedIn = false;
    bool m_bTraded = false;
    bool m_bQueried = false;
    bool m_bLoggedOut = false;
    bool m_bCancelled = false;
    bool m_bPositions = false;
    bool m_bLoginOk = false;
    int m_nLastLocalId = 0;
    char m_szBuyLocalId[21] = "";
    char m_szSellLocalId[21] = "";
    char m_szBuySysId[31] = "";  // learnt from OnRtnOrder, under the lock

    std::mutex m_mutex;

private:
    static const char *Info(CFTDOvixRspInfoField *pRspInfo) {
        static char szText[128];
        std::snprintf(szText, sizeof(szText), "error=%d %s",
                      pRspInfo != NULL ? pRspInfo->ErrorID : 0,
                      pRspInfo != NULL ? pRspInfo->ErrorMsg : "");
        return szText;
    }
    void Signal(bool &bFlag) {
        std::lock_guard<std::mutex> lock(m_mutex);
        bFlag = true;
        m_changed.notify_all();
    }

    std::condition_variable m_changed;
};

// One order of the demo: a good-for-day limit order to open.
void FillOrder(CFTDOvixInputOrderField *pOrder, const char *pszBroker, const char *pszUser,
               const char *pszInvestor, char chDirection, int nVolume, const char *pszLocalId) {
    std::memset(pOrder, 0, sizeof(*pOrder));
    std::strcpy(pOrder->BrokerID, pszBroker);
    std::strcpy(pOrder->ExchangeID, "EXA");
    std::strcpy(pOrder->InvestorID, pszInvestor);
    std::strcpy(pOrder->UserID, pszUser);
    std::strcpy(pOrder->InstrumentID, "ab2701");
    std::strcpy(pOrder->UserOrderLocalID, pszLocalId);
    pOrder->OrderPriceType = '2';     // limit price
    pOrder->Direction = chDirection;  // '0' buy, '1' sell
    pOrder->OffsetFlag = '0';         // open
    pOrder->HedgeFlag = '1';          // speculation
    pOrder->LimitPrice = 5000.0;
    pOrder->Volume = nVolume;
    pOrder->TimeCondition = '3';    // good for the day
    pOrder->VolumeCondition = '1';  // any volume
    pOrder->MinVolume = 1;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 6) {
        std::printf(
            "usage: traderdemo <front> <broker> <user> <password> <investor>\n"
            "  e.g. traderdemo tcp://127.0.0.1:17001 0001 demo sample-demo-password 90001\n");
        return 2;
    }
    const char *pszFront = argv[1];
    const char *pszBroker = argv[2];
    const char *pszUser = argv[3];
    const char *pszInvestor = argv[5];
    int nMajor = 0;
    int nMinor = 0;
    const char *pszVersion = COvixFtdcTraderApi::GetVersion(nMajor, nMinor);
    std::printf("%s (%d.%d)\n", pszVersion, nMajor, nMinor);

    // 1. The API object; its topic count files and resume file are named
    //    with this prefix (a directory would end with its separator).
    char szFlowPath[64];
    std::snprintf(szFlowPath, sizeof(szFlowPath), "./traderdemo-%s-", pszUser);
    COvixFtdcTraderApi *pApi = COvixFtdcTraderApi::CreateFtdcTraderApi(szFlowPath);
    CDemoCallback callback;
    pApi->SetCallback(&callback);

    // 2. Fronts, topics and logs are set up before Init.
    char szFront[64];
    std::snprintf(szFront, sizeof(szFront), "%s", pszFront);
    pApi->AddFront(szFront);
    pApi->SubscribePrivate(1);  // 1: resume after the last private message this client kept
    char szLog[96];
    std::snprintf(szLog, sizeof(szLog), "%srequest.log", szFlowPath);
    pApi->OpenRequestLog(szLog);
    std::snprintf(szLog, sizeof(szLog), "%sresponse.log", szFlowPath);
    pApi->OpenResponseLog(szLog);

    // 3. Init starts the worker thread, which connects and calls OnConnectionUp.
    pApi->Init();
    if (!callback.WaitFor(callback.m_bConnected)) {
        std::printf("no connection to %s\n", szFront);
        pApi->Release();
        return 1;
    }

    // 4. Log in. Requests copy their record before they return.
    CFTDOvixReqUserLoginField login;
    std::memset(&login, 0, sizeof(login));
    std::snprintf(login.BrokerID, sizeof(login.BrokerID), "%s", pszBroker);
    std::snprintf(login.UserID, sizeof(login.UserID), "%s", pszUser);
    std::snprintf(login.Password, sizeof(login.Password), "%s", argv[4]);
    std::strcpy(login.UserProductInfo, "traderdemo");
    pApi->ReqUserLogin(&login, 1);
    if (!callback.WaitFor(callback.m_bLoggedIn) || !callback.m_bLoginOk) {
        std::printf("login failed\n");
        pApi->Release();
        return 1;
    }

    // 5. Two orders with local ids after the highest this user has used
    //    today: a buy of 2, then a sell of 1 at the same price, which trades
    //    with a resting buy (ours, or another client's).
    {
        std::lock_guard<std::mutex> lock(callback.m_mutex);
        std::snprintf(callback.m_szBuyLocalId, sizeof(callback.m_szBuyLocalId), "%012d",
                      callback.m_nLastLocalId + 1);
        std::snprintf(callback.m_szSellLocalId, sizeof(callback.m_szSellLocalId), "%012d",
                      callback.m_nLastLocalId + 2);
    }
    CFTDOvixInputOrderField order;
    FillOrder(&order, pszBroker, pszUser, pszInvestor, '0', 2, callback.m_szBuyLocalId);
    int nResult = pApi->ReqOrderInsert(&order, 2);
    std::printf("ReqOrderInsert buy -> %d (0 queued, -1 no connection, -2/-3 rate limits)\n",
                nResult);
    FillOrder(&order, pszBroker, pszUser, pszInvestor, '1', 1, callback.m_szSellLocalId);
    nResult = pApi->ReqOrderInsert(&order, 3);
    std::printf("ReqOrderInsert sell -> %d\n", nResult);
    const bool bTraded = callback.WaitFor(callback.m_bTraded);

    // 6. Cancel what is left of the buy, by the exchange's order id.
    CFTDOvixOrderActionField action;
    std::memset(&action, 0, sizeof(action));
    std::strcpy(action.ExchangeID, "EXA");
    std::snprintf(action.BrokerID, sizeof(action.BrokerID), "%s", pszBroker);
    std::snprintf(action.InvestorID, sizeof(action.InvestorID), "%s", pszInvestor);
    std::snprintf(action.UserID, sizeof(action.UserID), "%s", pszUser);
    {
        std::lock_guard<std::mutex> lock(callback.m_mutex);
        std::strcpy(action.OrderSysID, callback.m_szBuySysId);
    }
    action.ActionFlag = '0';  // delete
    pApi->ReqOrderAction(&action, 4);
    callback.WaitFor(callback.m_bCancelled);

    // 7. Queries; an answer may come in several packages, the last with bIsLast.
    //    Queries go one at a time: the next waits for the answer of the last.
    CFTDOvixQryExchangeField query;
    std::memset(&query, 0, sizeof(query));
    std::strcpy(query.ExchangeID, "EXA");
    pApi->ReqQryExchange(&query, 5);
    callback.WaitFor(callback.m_bQueried);
    CFTDOvixQryInvestorPositionField positions;
    std::memset(&positions, 0, sizeof(positions));
    std::snprintf(positions.BrokerID, sizeof(positions.BrokerID), "%s", pszBroker);
    std::snprintf(positions.InvestorID, sizeof(positions.InvestorID), "%s", pszInvestor);
    // One query per second is allowed: retry until it is accepted.
    while (pApi->ReqQryInvestorPosition(&positions, 6) != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    callback.WaitFor(callback.m_bPositions);

    // 8. Log out and end the object's life with Release (never delete).
    CFTDOvixReqUserLogoutField logout;
    std::memset(&logout, 0, sizeof(logout));
    std::snprintf(logout.BrokerID, sizeof(logout.BrokerID), "%s", pszBroker);
    std::snprintf(logout.UserID, sizeof(logout.UserID), "%s", pszUser);
    pApi->ReqUserLogout(&logout, 7);
    callback.WaitFor(callback.m_bLoggedOut);
    std::printf("trading day %s; %s\n", pApi->GetTradingDay(),
                bTraded ? "our sell traded" : "our sell did not trade");
    pApi->Release();
    return bTraded ? 0 : 1;
}
