// A sample trading application: connects to a front, logs in, subscribes the
// private topic, inserts an order, queries the exchange, prints every
// callback it receives, then logs out.
//
//   traderdemo tcp://127.0.0.1:17001
//
// It uses the public headers only and links the shared library.
#include <chrono>
#include <condition_variable>
#include <cstdio>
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
        std::printf("OnRtnOrder order=%s instrument=%s status=%c traded=%d\n", pOrder->OrderSysID,
                    pOrder->InstrumentID, pOrder->OrderStatus, pOrder->VolumeTraded);
    }
    void OnRtnTrade(CFTDOvixTradeField *pTrade) {
        std::printf("OnRtnTrade trade=%s price=%.2f volume=%d\n", pTrade->TradeID,
                    pTrade->TradePrice, pTrade->TradeVolume);
        Signal(m_bTraded);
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

    std::mutex m_mutex;
    std::condition_variable m_changed;
};

}  // namespace

int main(int argc, char **argv) {
    char szFront[64] = "tcp://127.0.0.1:17001";
    if (argc > 1) {
        std::snprintf(szFront, sizeof(szFront), "%s", argv[1]);
    }
    int nMajor = 0;
    int nMinor = 0;
    const char *pszVersion = COvixFtdcTraderApi::GetVersion(nMajor, nMinor);
    std::printf("%s (%d.%d)\n", pszVersion, nMajor, nMinor);

    // 1. The API object; its topic count files and resume file go to ./ here.
    COvixFtdcTraderApi *pApi = COvixFtdcTraderApi::CreateFtdcTraderApi("./");
    CDemoCallback callback;
    pApi->SetCallback(&callback);

    // 2. Fronts, topics and logs are set up before Init.
    pApi->AddFront(szFront);
    pApi->SubscribePrivate(0);  // 0: the private topic from its first message
    pApi->OpenRequestLog("./traderdemo_request.log");
    pApi->OpenResponseLog("./traderdemo_response.log");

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
    std::strcpy(login.BrokerID, "0001");
    std::strcpy(login.UserID, "demo");
    std::strcpy(login.Password, "demo-password");
    std::strcpy(login.UserProductInfo, "traderdemo");
    pApi->ReqUserLogin(&login, 1);
    callback.WaitFor(callback.m_bLoggedIn);

    // 5. An order: the response, then the order and trade returns on the
    //    private topic.
    CFTDOvixInputOrderField order;
    std::memset(&order, 0, sizeof(order));
    std::strcpy(order.BrokerID, "0001");
    std::strcpy(order.ExchangeID, "SHFE");
    std::strcpy(order.InvestorID, "00012345");
    std::strcpy(order.UserID, "demo");
    std::strcpy(order.InstrumentID, "cu2601");
    std::strcpy(order.UserOrderLocalID, "000001");
    order.OrderPriceType = '2';  // limit price
    order.Direction = '0';       // buy
    order.OffsetFlag = '0';      // open
    order.HedgeFlag = '1';       // speculation
    order.LimitPrice = 71230.0;
    order.Volume = 3;
    order.TimeCondition = '3';
    order.VolumeCondition = '1';
    order.MinVolume = 1;
    const int nResult = pApi->ReqOrderInsert(&order, 2);
    std::printf("ReqOrderInsert -> %d (0 queued, -1 no connection, -2/-3 rate limits)\n", nResult);
    callback.WaitFor(callback.m_bTraded);

    // 6. A query; its answer may come in several packages, the last with bIsLast.
    CFTDOvixQryExchangeField query;
    std::memset(&query, 0, sizeof(query));
    std::strcpy(query.ExchangeID, "SHFE");
    pApi->ReqQryExchange(&query, 3);
    callback.WaitFor(callback.m_bQueried);

    // 7. Log out and end the object's life with Release (never delete).
    CFTDOvixReqUserLogoutField logout;
    std::memset(&logout, 0, sizeof(logout));
    std::strcpy(logout.BrokerID, "0001");
    std::strcpy(logout.UserID, "demo");
    pApi->ReqUserLogout(&logout, 4);
    callback.WaitFor(callback.m_bLoggedOut);
    std::printf("trading day %s\n", pApi->GetTradingDay());
    pApi->Release();
    return 0;
}
