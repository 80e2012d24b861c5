// The engine through its own callback interface against the scripted front:
// what Release writes of the queue to a front that pauses its reading.
#include "ovixuserapi/traderapiengine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "api/eventlines.h"
#include "engineorders.h"
#include "flowdir.h"
#include "frontscript.h"
#include "frontsim.h"
#include "ftdcprotocol/ftdpackagedefines.h"
#include "steppedclock.h"
#include "waitfor.h"

namespace {

// The engine's callbacks as lines: "up", "lost <reason>", "<response>
// <request id>[ last]".
class CEngineRecorder : public CUserApiCallback, public CEventLines {
public:
    void OnConnectionUp() override { Add("up"); }
    void OnConnectionLost(int nReason) override { Add("lost " + std::to_string(nReason)); }
    void OnRspUserLogin(CFTDOvixRspUserLoginField *, CFTDOvixRspInfoField *, int nRequestID,
                        bool bIsLast) override {
        AddResponse("OnRspUserLogin", nRequestID, bIsLast);
    }
    void OnRspOrderInsert(CFTDOvixInputOrderField *, CFTDOvixRspInfoField *, int nRequestID,
                          bool bIsLast) override {
        AddResponse("OnRspOrderInsert", nRequestID, bIsLast);
    }

protected:
    void AddResponse(const std::string &name, int nRequestID, bool bIsLast) {
        Add(name + " " + std::to_string(nRequestID) + (bIsLast ? " last" : ""));
    }
};

int CountReceived(const CFrontSimulator &front, unsigned int nTid) {
    int nCount = 0;
    for (const TFrontReceived &received : front.GetReceived()) {
        nCount += received.header.TransactionId == nTid ? 1 : 0;
    }
    return nCount;
}

// An engine on the test's flow directory and stepped clock, connected to the
// scripted front; released at the end unless the test has released it.
class TraderApiEngineTest : public testing::Test {
protected:
    void SetUp() override {
        m_front.SetResponder(AnswerAsFront);
        ASSERT_TRUE(m_front.Start());
    }
    void TearDown() override {
        if (m_pEngine != nullptr) {
            m_pEngine->Release();
        }
        m_front.Stop();
    }
    // Started with the callback object; true once it is connected.
    bool Start(CEngineRecorder *pRecorder) {
        m_pEngine = CTraderApiEngine::Create(m_flowDir.Path(), "TraderApi", &m_clock);
        m_pEngine->SetCallback(pRecorder);
        m_pEngine->AddFront(("tcp://127.0.0.1:" + std::to_string(m_front.GetPort())).c_str());
        m_pEngine->Init(39900);
        return WaitFor([&] { return pRecorder->Has("up"); });
    }
    void Release() {
        m_pEngine->Release();
        m_pEngine = nullptr;
    }

    CFlowDirectory m_flowDir;
    CSteppedClock m_clock;
    CFrontSimulator m_front;
    CEngineRecorder m_spi;
    CTraderApiEngine *m_pEngine = nullptr;
};

}  // namespace

// The front stops reading for 0.5 s while the application queues 1000 orders
// and its logout, then releases the engine: reading again, the front gets
// them all, and the connection ends in order.
TEST_F(TraderApiEngineTest, ReleaseWritesTheQueueWhileTheFrontTakesIt) {
    m_front.SetResponder(nullptr);  // the test answers
    ASSERT_TRUE(Start(&m_spi));
    const auto pauseStart = std::chrono::steady_clock::now();
    m_front.PauseReading(500);
    // The orders, then the logout; a request refused because as many await
    // their answers as may has the front answer them ahead of reading them.
    const int ORDERS = 1000;
    CFTDOvixReqUserLogoutField logout = {"0001", "u1"};
    int nQueued = 0;
    int nAnswered = 0;
    while (nQueued <= ORDERS) {
        const int nResult = nQueued < ORDERS ? InsertOrder(m_pEngine, nQueued)
                                             : m_pEngine->ReqUserLogout(&logout, nQueued);
        if (nResult == 0) {
            nQueued++;
        } else if (nResult == -3) {
            m_clock.Advance(1000);  // the next second
        } else {
            ASSERT_EQ(-2, nResult);
            m_front.Execute([&] {
                for (; nAnswered < nQueued; nAnswered++) {
                    m_front.Send(TID_RspOrderInsert, CTraderApiEngine::DIALOG_SERIES,
                                 static_cast<unsigned int>(nAnswered) + 1,
                                 static_cast<unsigned int>(nAnswered), FTDC_CHAIN_LAST,
                                 [](CFtdcPackage &) {});
                }
            });
            ASSERT_TRUE(WaitFor([&] { return m_spi.Count("OnRspOrderInsert") == nAnswered; }));
        }
    }
    // Until shortly before it reads again, the front goes on sending (each
    // package waits for a turn of its loop), which
    // the released engine no longer reads: its close resets the connection,
    // and the system then drops what the front has not acknowledged.
    std::thread sender([&] {
        while (std::chrono::steady_clock::now() - pauseStart < std::chrono::milliseconds(400)) {
            m_front.Send(TID_RtnDepthMarketData, 0, 0, 0, FTDC_CHAIN_LAST, [](CFtdcPackage &) {});
        }
    });
    const auto start = std::chrono::steady_clock::now();
    Release();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    sender.join();

    EXPECT_TRUE(WaitFor([&] { return CountReceived(m_front, TID_ReqUserLogout) == 1; }))
        << CountReceived(m_front, TID_ReqOrderInsert) << " orders received";
    EXPECT_EQ(ORDERS, CountReceived(m_front, TID_ReqOrderInsert));
    EXPECT_TRUE(m_spi.Has("lost 0"));
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 3000);
}
