// The engine's rate limits read the time at the request, on the monotonic
// clock: requests made inside one callback, while the loop clock stands
// still, are judged by the time that has really passed, and a step of the
// system time changes nothing but the time of day in the request log.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>

#include "engineorders.h"
#include "flowdir.h"
#include "frontsim.h"
#include "ovixuserapi/traderapiengine.h"
#include "steppedclock.h"
#include "utility/logtime.h"
#include "waitfor.h"

namespace {

typedef std::function<int(CTraderApiEngine *, int)> Request;

int QueryExchange(CTraderApiEngine *pEngine, int nRequestId) {
    CFTDOvixQryExchangeField query;
    std::memset(&query, 0, sizeof(query));
    std::strcpy(query.ExchangeID, "EXA");
    return pEngine->ReqQryExchange(&query, nRequestId);
}

struct TRateCase {
    const char *pszName;
    Request request;
    const char *pszLogName;  // the request's name in the request log; null: not logged
    int nBefore;             // requests made first, each accepted
    unsigned int nGapMs;     // then this much time passes inside the callback
    int nWallStepSeconds;    // and the system time steps by this much
    int nExpected;           // the result of one more request
};

void PrintTo(const TRateCase &c, std::ostream *pStream) {
    *pStream << c.pszName;
}

// On the first connection: the requests of the case, all in this one callback.
class CRequestsInOneCallback : public CUserApiCallback {
public:
    CRequestsInOneCallback(const TRateCase &c, CSteppedClock *pClock)
        : m_case(c), m_pClock(pClock) {}
    void OnConnectionUp() override {
        if (m_bDone) {
            return;
        }
        for (int i = 0; i < m_case.nBefore; i++) {
            if (m_case.request(m_pEngine, i) != 0) {
                m_nRefusedBefore++;
            }
        }
        m_pClock->Advance(m_case.nGapMs);
        m_pClock->StepWall(m_case.nWallStepSeconds);
        m_nLast = m_case.request(m_pEngine, m_case.nBefore);
        m_bDone = true;
    }

    CTraderApiEngine *m_pEngine = nullptr;
    std::atomic<int> m_nRefusedBefore{0};
    std::atomic<int> m_nLast{1};
    std::atomic<bool> m_bDone{false};

private:
    const TRateCase &m_case;
    CSteppedClock *m_pClock;
};

class EngineRateTest : public testing::TestWithParam<TRateCase> {};

}  // namespace

TEST_P(EngineRateTest, RequestsAreJudgedByTheTimeThatHasPassed) {
    const TRateCase &c = GetParam();
    CFrontSimulator front;
    ASSERT_TRUE(front.Start());
    CFlowDirectory flowDir;
    CSteppedClock clock;
    CRequestsInOneCallback callback(c, &clock);
    CTraderApiEngine *pEngine = CTraderApiEngine::Create(flowDir.Path(), "TraderApi", &clock);
    callback.m_pEngine = pEngine;
    ASSERT_EQ(0, pEngine->OpenRequestLog(flowDir.File("requests.log").c_str()));
    pEngine->SetCallback(&callback);
    pEngine->AddFront(("tcp://127.0.0.1:" + std::to_string(front.GetPort())).c_str());
    pEngine->Init(39900);
    const bool bDone = WaitFor([&] { return callback.m_bDone.load(); });
    pEngine->Release();
    front.Stop();

    ASSERT_TRUE(bDone);
    EXPECT_EQ(0, callback.m_nRefusedBefore);
    EXPECT_EQ(c.nExpected, callback.m_nLast);
    // The log line of the last request carries the time of day after the step.
    const std::string log = flowDir.Read("requests.log");
    if (c.pszLogName == nullptr) {
        EXPECT_EQ("", log);
    } else {
        char szTime[LOG_TIME_TEXT_SIZE];
        FormatLogTime(clock.GetWallClockSeconds(), szTime);
        const std::string start =
            std::string(szTime) + "," + c.pszLogName + "," + std::to_string(c.nExpected) + ",";
        const size_t nLastLine = log.rfind('\n', log.size() - 2) + 1;
        EXPECT_EQ(start, log.substr(nLastLine, start.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineRateTest,
    testing::Values(
        // One query may await its answer, for at most 30 s.
        TRateCase{"QueryThirtyTwoSecondsAfterAnUnansweredOne", QueryExchange, nullptr, 1, 32000, 0,
                  0},
        TRateCase{"QueryTwentyNineSecondsAfterAnUnansweredOne", QueryExchange, nullptr, 1, 29000, 0,
                  -2},
        TRateCase{"QueryAfterAStepBackOfTheSystemTime", QueryExchange, nullptr, 1, 32000, -3600, 0},
        TRateCase{"QueryAfterAStepForwardOfTheSystemTime", QueryExchange, nullptr, 1, 1000, 3600,
                  -2},
        // Orders: at most 200 awaited, without expiry; the log line shows the
        // time of day at the request.
        TRateCase{"OrderAfterAStepForwardOfTheSystemTime", InsertOrder, "ReqOrderInsert", 1, 1000,
                  3600, 0},
        TRateCase{"OrderBeyondTheAwaitedLimit", InsertOrder, "ReqOrderInsert", 200, 60000, -3600,
                  -2}),
    [](const testing::TestParamInfo<TRateCase> &info) { return info.param.pszName; });
