// The smallest application: connects to the front named on the command line,
// logs in and prints the trading day. The password comes from the
// environment (OVIX_PASSWORD). Exits 0 after a successful login, 1 on a
// refusal, 2 when nothing answered within 10 s.
//
//   consumer tcp://127.0.0.1:17001 <broker> <user>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "OvixFtdcTraderApi.h"

namespace {

// Wait blocks the thread that called Init, so the login answer has to arrive on another thread;
// m_mutex and m_answered carry m_nResult across.
class CConsumerCallback : public COvixFtdcTraderCallback {
public:
    CConsumerCallback(COvixFtdcTraderApi *pApi, const char *pszBroker, const char *pszUser)
        : m_pApi(pApi), m_pszBroker(pszBroker), m_pszUser(pszUser), m_nResult(-1) {}

    void OnConnectionUp() {
        CFTDOvixReqUserLoginField login;
        std::memset(&login, 0, sizeof(login));
        // snprintf cuts an argument longer than the field to size minus one and still ends it with
        // a zero byte; the memset before leaves the unused members empty.
        std::snprintf(login.BrokerID, sizeof(login.BrokerID), "%s", m_pszBroker);
        std::snprintf(login.UserID, sizeof(login.UserID), "%s", m_pszUser);
        const char *pszPassword = std::getenv("OVIX_PASSWORD");
        std::snprintf(login.Password, sizeof(login.Password), "%s",
                      pszPassword != NULL ? pszPassword : "");
        m_pApi->ReqUserLogin(&login, 1);
    }
    void OnRspUserLogin(CFTDOvixRspUserLoginField *pLogin, CFTDOvixRspInfoField *pRspInfo,
                        int /*nRequestID*/, bool /*bIsLast*/) {
        // A missing information record counts as acceptance. ErrorMsg is read only when bOk is
        // false, which implies that pRspInfo is not null.
        const bool bOk = pRspInfo == NULL || pRspInfo->ErrorID == 0;
        std::printf("login %s, trading day %s\n", bOk ? "accepted" : pRspInfo->ErrorMsg,
                    pLogin != NULL ? pLogin->TradingDay : "");
        std::lock_guard<std::mutex> guard(m_mutex);
        m_nResult = bOk ? 0 : 1;
        m_answered.notify_all();
    }

    int Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate is tested before sleeping and after each wake-up, so an answer that came
        // before Wait is not missed and a spurious wake-up is not taken for one.
        m_answered.wait_for(lock, std::chrono::seconds(10), [this] { return m_nResult >= 0; });
        return m_nResult >= 0 ? m_nResult : 2;
    }

private:
    COvixFtdcTraderApi *m_pApi;
    const char *m_pszBroker;
    const char *m_pszUser;
    std::mutex m_mutex;
    std::condition_variable m_answered;
    // -1 until the login is answered, then 0 for accepted or 1 for refused; guarded by m_mutex.
    int m_nResult;
};

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: consumer <front> <broker> <user>\n");
        return 2;
    }
    int nMajor = 0;
    int nMinor = 0;
    const char *pszVersion = COvixFtdcTraderApi::GetVersion(nMajor, nMinor);
    std::printf("%s (%d.%d)\n", pszVersion, nMajor, nMinor);
    COvixFtdcTraderApi *pApi = COvixFtdcTraderApi::CreateFtdcTraderApi("");
    if (pApi == NULL) {
        return 2;
    }
    CConsumerCallback callback(pApi, argv[2], argv[3]);
    pApi->SetCallback(&callback);
    pApi->AddFront(argv[1]);
    // The callback object and the front are set before this call, so OnConnectionUp has an object
    // to reach once connecting begins.
    pApi->Init();
    const int nResult = callback.Wait();
    // The callback object is a local of main and is still alive here, so a call made during
    // Release finds it.
    pApi->Release();
    return nResult;
}
