// The topic receiver: counting in its flow or by itself, start numbers and
// phases, dispatch, and the rate limits of the request series with their
// answer bookkeeping, including CheckRate from several threads.
#include "ovixuserapi/topicreceiver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <thread>
#include <vector>

#include "flowdir.h"
#include "ftdcprotocol/ftdcpackage.h"
#include "ovixuserapi/packagedispatcher.h"
#include "ovixuserapi/userflow.h"
#include "waitfor.h"

namespace {

// Records what the receiver dispatches. Worker thread only.
class CRecordingDispatcher : public CPackageDispatcher {
public:
    struct CCall {
        unsigned int nTid;
        int nTopic;
        int nCountDuringDispatch;
    };

    void Dispatch(CFtdcPackage *pPackage, int nTopic) override {
        m_calls.push_back({pPackage->GetTID(), nTopic,
                           m_pReceiver != nullptr ? m_pReceiver->GetReceivedCount() : -1});
    }
    void LogDroppedPackage(const CFtdcPackage *pPackage, int nTopic, long long nExpected) override {
        m_dropped.push_back({pPackage->GetTID(), nTopic, static_cast<int>(nExpected)});
    }

    CTopicReceiver *m_pReceiver = nullptr;
    std::vector<CCall> m_calls;
    std::vector<CCall> m_dropped;  // with the number awaited in place of the count
};

// A package as the FTDC layer hands it over: header decoded and taken off,
// its bytes still just in front of the content.
class CReceivedPackage : public CFtdcPackage {
public:
    CReceivedPackage(uint16_t wSeries, char chChain, unsigned int nTid = 0x5033) {
        Allocate(200, FTDC_HEADER_LENGTH);
        PreparePackage(nTid, chChain, 1);
        SetSequenceSeries(wSeries);
        AddField(0x3031, 8);
        MakePackage();
        ValidPackage();
    }
};

void Receive(CTopicReceiver &receiver, char chChain, int nTimes = 1) {
    for (int i = 0; i < nTimes; i++) {
        CReceivedPackage package(receiver.GetSequenceSeries(), chChain);
        receiver.HandlePackage(&package);
    }
}

class TopicReceiverTest : public testing::Test {
protected:
    CFlowDirectory m_dir;
    CRecordingDispatcher m_dispatcher;
};

TEST_F(TopicReceiverTest, TopicCountsInItsFlowAndDispatchesWithItsSeries) {
    {
        CUserFlow earlier("Private", m_dir.Path(), true);
        earlier.Truncate(120);
    }
    CUserFlow flow("Private", m_dir.Path(), true);
    CTopicReceiver receiver(&m_dispatcher, 2, &flow);
    m_dispatcher.m_pReceiver = &receiver;
    EXPECT_EQ(&flow, receiver.GetFlow());
    EXPECT_EQ(2, receiver.GetSequenceSeries());
    EXPECT_EQ(120, receiver.GetReceivedCount());

    CReceivedPackage order(2, 'L', 0x5033);
    receiver.HandlePackage(&order);
    CReceivedPackage trade(2, 'L', 0x5032);
    receiver.HandlePackage(&trade);

    ASSERT_EQ(2u, m_dispatcher.m_calls.size());
    EXPECT_EQ(0x5033u, m_dispatcher.m_calls[0].nTid);
    EXPECT_EQ(0x5032u, m_dispatcher.m_calls[1].nTid);
    for (const auto &call : m_dispatcher.m_calls) {
        EXPECT_EQ(2, call.nTopic);
    }
    // A package is counted once its callbacks are done.
    EXPECT_EQ(120, m_dispatcher.m_calls[0].nCountDuringDispatch);
    EXPECT_EQ(121, m_dispatcher.m_calls[1].nCountDuringDispatch);
    EXPECT_EQ(122, receiver.GetReceivedCount());
    EXPECT_EQ(122, flow.GetCount());
    EXPECT_EQ("    0,       122\n", m_dir.Read("Private.con"));
    // The package is left as it was handed over.
    EXPECT_EQ(12, trade.Length());
    EXPECT_EQ(0x5032u, trade.GetTID());
}

// A package the FTDC layer dropped goes to the log with the number the
// receiver awaited, counted in its flow; it is neither dispatched nor counted.
TEST_F(TopicReceiverTest, DroppedPackageIsLoggedWithTheNumberAwaited) {
    CUserFlow flow("Private", m_dir.Path(), true);
    flow.Truncate(120);
    CTopicReceiver receiver(&m_dispatcher, 2, &flow);
    CReceivedPackage stale(2, 'L', 0x5033);
    receiver.OnPackageDropped(&stale);
    ASSERT_EQ(1u, m_dispatcher.m_dropped.size());
    EXPECT_EQ(0x5033u, m_dispatcher.m_dropped[0].nTid);
    EXPECT_EQ(2, m_dispatcher.m_dropped[0].nTopic);
    EXPECT_EQ(121, m_dispatcher.m_dropped[0].nCountDuringDispatch);
    EXPECT_TRUE(m_dispatcher.m_calls.empty());
    EXPECT_EQ(120, receiver.GetReceivedCount());
}

TEST_F(TopicReceiverTest, RequestSeriesCountsByItself) {
    CTopicReceiver receiver(&m_dispatcher, 1, nullptr);
    EXPECT_EQ(nullptr, receiver.GetFlow());
    EXPECT_EQ(0, receiver.GetReceivedCount());
    Receive(receiver, 'C');
    Receive(receiver, 'L');
    EXPECT_EQ(2, receiver.GetReceivedCount());
    ASSERT_EQ(2u, m_dispatcher.m_calls.size());
    EXPECT_EQ(1, m_dispatcher.m_calls[1].nTopic);
}

TEST_F(TopicReceiverTest, StartSequenceTruncatesTheFlow) {
    CUserFlow flow("Public", m_dir.Path(), true);
    CTopicReceiver receiver(&m_dispatcher, 3, &flow);
    Receive(receiver, 'L', 5);
    receiver.SetStartSequence(2);
    EXPECT_EQ(2, receiver.GetReceivedCount());
    EXPECT_EQ(2, flow.GetCount());
    EXPECT_EQ("    0,         2\n", m_dir.Read("Public.con"));
    Receive(receiver, 'L');
    EXPECT_EQ(3, receiver.GetReceivedCount());

    CTopicReceiver dialog(&m_dispatcher, 1, nullptr);
    Receive(dialog, 'L', 4);
    dialog.SetStartSequence(0);
    EXPECT_EQ(0, dialog.GetReceivedCount());
}

TEST_F(TopicReceiverTest, NewPhaseRestartsTheCountSamePhaseKeepsIt) {
    CUserFlow flow("Private", m_dir.Path(), true);
    CTopicReceiver topic(&m_dispatcher, 2, &flow);
    CTopicReceiver dialog(&m_dispatcher, 1, nullptr);
    for (CTopicReceiver *pReceiver : {&topic, &dialog}) {
        Receive(*pReceiver, 'L', 3);
        pReceiver->SetCommPhaseNo(0);
        EXPECT_EQ(3, pReceiver->GetReceivedCount());
        pReceiver->SetCommPhaseNo(9856);
        EXPECT_EQ(0, pReceiver->GetReceivedCount());
        Receive(*pReceiver, 'L');
        pReceiver->SetCommPhaseNo(9856);
        EXPECT_EQ(1, pReceiver->GetReceivedCount());
    }
    EXPECT_EQ(9856, flow.GetCommPhaseNo());
    EXPECT_EQ(" 9856,         1\n", m_dir.Read("Private.con"));
}

TEST_F(TopicReceiverTest, ResumeTypeIsResumeUntilSet) {
    CTopicReceiver receiver(&m_dispatcher, 5, nullptr);
    EXPECT_EQ(1, receiver.GetResumeType());
    receiver.SetResumeType(2);
    EXPECT_EQ(2, receiver.GetResumeType());
}

// Rate scripts: each step either checks a request at a reading of the
// monotonic millisecond clock or delivers an answer package with its chain.
struct Step {
    char chAction;      // 'R' request, 'L' or 'C' an answer package
    unsigned int nNow;  // milliseconds
    int nExpected;      // result of a request
    int nTimes;
};

Step Request(unsigned int nNow, int nExpected, int nTimes = 1) {
    return {'R', nNow, nExpected, nTimes};
}
Step Answer(char chChain, int nTimes = 1) {
    return {chChain, 0, 0, nTimes};
}

struct RateCase {
    const char *pszName;
    int nMaxAwaited;
    int nMaxPerSecond;
    int nAwaitExpirySeconds;
    std::vector<Step> steps;
};

// Test names carry the case name; the raw bytes say nothing.
void PrintTo(const RateCase &c, std::ostream *pStream) {
    *pStream << c.pszName;
}

class TopicReceiverRateTest : public testing::TestWithParam<RateCase> {};

TEST_P(TopicReceiverRateTest, FollowsTheScript) {
    const RateCase &c = GetParam();
    CRecordingDispatcher dispatcher;
    CTopicReceiver receiver(&dispatcher, 1, nullptr);
    receiver.SetRateLimits(c.nMaxAwaited, c.nMaxPerSecond, c.nAwaitExpirySeconds);
    for (size_t i = 0; i < c.steps.size(); i++) {
        const Step &step = c.steps[i];
        SCOPED_TRACE(testing::Message() << "step " << i);
        for (int n = 0; n < step.nTimes; n++) {
            if (step.chAction == 'R') {
                ASSERT_EQ(step.nExpected, receiver.CheckRate(step.nNow)) << "request " << n;
            } else {
                Receive(receiver, step.chAction);
            }
        }
    }
}

std::vector<Step> AnsweredEach(unsigned int nNow, int nTimes) {
    std::vector<Step> steps;
    for (int i = 0; i < nTimes; i++) {
        steps.push_back(Request(nNow, 0));
        steps.push_back(Answer('L'));
    }
    return steps;
}

std::vector<Step> Join(std::vector<Step> first, const std::vector<Step> &second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

const unsigned int SECOND = 1000;
const int A = CTopicReceiver::RATE_ACCEPTED;
const int W = CTopicReceiver::RATE_TOO_MANY_AWAITED;
const int S = CTopicReceiver::RATE_TOO_MANY_PER_SECOND;

INSTANTIATE_TEST_SUITE_P(
    Scripts, TopicReceiverRateTest,
    testing::Values(
        // Dialog series: 200 awaited, 500 a second, no expiry.
        RateCase{"DialogAwaitedLimit",
                 200,
                 500,
                 0,
                 {Request(1000 * SECOND, A, 100), Request(1001 * SECOND, A, 100),
                  Request(1002 * SECOND, W), Request(5000 * SECOND, W), Answer('C'),
                  Request(5000 * SECOND, W), Answer('L'), Request(5000 * SECOND, A),
                  Request(5000 * SECOND, W)}},
        RateCase{
            "DialogPerSecondLimit", 200, 500, 0,
            Join(AnsweredEach(7 * SECOND, 500), {Request(7 * SECOND + 999, S), Answer('L'),
                                                 Request(7 * SECOND, S), Request(8 * SECOND, A)})},
        // An answer with nothing awaited frees nothing for later.
        RateCase{"AnswerWithNothingAwaited",
                 2,
                 500,
                 0,
                 {Answer('L', 3), Request(SECOND, A, 2), Request(SECOND, W)}},
        // Query series: 1 awaited, 1 a second, an awaited query expires once
        // more than 30 s have passed.
        RateCase{"QueryBackToBack",
                 1,
                 1,
                 30,
                 {Request(1000 * SECOND, A), Request(1000 * SECOND, W), Answer('L'),
                  Request(1000 * SECOND, S), Request(1001 * SECOND + 500, A),
                  Request(1031 * SECOND + 500, W), Request(1031 * SECOND + 501, A),
                  Request(1031 * SECOND + 501, W)}},
        // A reading older than the last recorded keeps a query awaited; the
        // clock wrapping past 2^32 milliseconds ages it.
        RateCase{"QueryOlderReadingAndWrap",
                 1,
                 1,
                 30,
                 {Request(1000 * SECOND, A), Request(990 * SECOND, W), Answer('L'),
                  Request(0xFFFFFFF0u, A), Request(10 * SECOND, W), Request(30 * SECOND + 16, A)}},
        // No limits at all: every request passes.
        RateCase{"NoLimits", 0, 0, 0, {Request(3 * SECOND, A, 2000)}}),
    [](const testing::TestParamInfo<RateCase> &info) { return info.param.pszName; });

TEST(TopicReceiver, ResetFlowControlForgetsAwaitedAndTheSecond) {
    CRecordingDispatcher dispatcher;
    CTopicReceiver receiver(&dispatcher, 1, nullptr);
    receiver.SetRateLimits(200, 500, 0);
    for (int i = 0; i < 500; i++) {
        ASSERT_EQ(0, receiver.CheckRate(9 * SECOND));
        Receive(receiver, 'L');
    }
    EXPECT_EQ(CTopicReceiver::RATE_TOO_MANY_PER_SECOND, receiver.CheckRate(9 * SECOND));
    receiver.ResetFlowControl();
    for (int i = 0; i < 200; i++) {
        ASSERT_EQ(0, receiver.CheckRate(9 * SECOND));
    }
    EXPECT_EQ(CTopicReceiver::RATE_TOO_MANY_AWAITED, receiver.CheckRate(9 * SECOND));
    receiver.ResetFlowControl();
    EXPECT_EQ(0, receiver.CheckRate(9 * SECOND));
}

// Two application threads check requests while the worker delivers answers
// and another thread reads the count: the totals add up exactly, whatever the
// interleaving.
TEST(TopicReceiver, CheckRateFromTwoThreadsWhileAnswersArrive) {
    CRecordingDispatcher dispatcher;
    CTopicReceiver receiver(&dispatcher, 1, nullptr);
    receiver.SetRateLimits(600, 500, 0);
    const int REQUESTS_PER_THREAD = 400;
    const int ANSWERS = 100;
    std::atomic<int> nAccepted(0);
    std::atomic<int> nTooFast(0);
    std::atomic<int> nOther(0);
    auto sender = [&] {
        for (int i = 0; i < REQUESTS_PER_THREAD; i++) {
            const int nResult = receiver.CheckRate(SECOND);
            if (nResult == 0) {
                nAccepted++;
            } else if (nResult == CTopicReceiver::RATE_TOO_MANY_PER_SECOND) {
                nTooFast++;
            } else {
                nOther++;
            }
        }
    };
    std::thread first(sender);
    std::thread second(sender);
    // Answers start once enough requests are awaited that none finds the list empty.
    std::thread worker([&] {
        WaitFor([&] { return nAccepted.load() >= ANSWERS; });
        Receive(receiver, 'L', ANSWERS);
    });
    int nLastCount = 0;
    bool bMonotonic = true;
    while (receiver.GetReceivedCount() < ANSWERS) {
        const int nCount = receiver.GetReceivedCount();
        bMonotonic = bMonotonic && nCount >= nLastCount;
        nLastCount = nCount;
        std::this_thread::yield();
    }
    first.join();
    second.join();
    worker.join();

    EXPECT_TRUE(bMonotonic);
    EXPECT_EQ(500, nAccepted.load());
    EXPECT_EQ(2 * REQUESTS_PER_THREAD - 500, nTooFast.load());
    EXPECT_EQ(0, nOther.load());
    EXPECT_EQ(ANSWERS, receiver.GetReceivedCount());
    // 400 still awaited: 200 more fit, then none.
    for (int i = 0; i < 200; i++) {
        ASSERT_EQ(0, receiver.CheckRate(2 * SECOND));
    }
    EXPECT_EQ(CTopicReceiver::RATE_TOO_MANY_AWAITED, receiver.CheckRate(2 * SECOND));
}

}  // namespace
