// The framing layer's heartbeat bookkeeping on a reactor whose clock source
// the test moves: a step of the system time either way is neither silence
// nor a heartbeat, and the time-outs still come after the monotonic time.
#include "ftdcprotocol/framingprotocol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "channelprotocol/session.h"
#include "event/selectreactor.h"
#include "steppedclock.h"
#include "waitfor.h"

namespace {

// The bottom of the stack: counts the heartbeats the framing layer sends.
class CHeartbeatCounter : public CProtocol {
public:
    explicit CHeartbeatCounter(CReactor *pReactor) : CProtocol(pReactor, 0, nullptr, nullptr) {}
    int Send(CPackage *pPackage, CProtocol * /*pUpper*/) override {
        if (std::string(pPackage->Data(), pPackage->Length()) == std::string("\0\2\0\0\5\0", 6)) {
            m_nHeartbeats++;
        }
        return 0;
    }
    std::atomic<int> m_nHeartbeats{0};
};

// Keeps the first event the framing layer reports (time-out, warning).
class CFirstEvent : public CEventHandler {
public:
    using CEventHandler::CEventHandler;
    int HandleEvent(int nEventId, int /*nParam*/, void * /*pParam*/) override {
        int nNone = 0;
        m_nEventId.compare_exchange_strong(nNone, nEventId);
        return 0;
    }
    std::atomic<int> m_nEventId{0};
};

struct TClockCase {
    const char *pszName;
    unsigned int nMonotonicStart;  // milliseconds
    int nWallStepSeconds;          // before the silence
    unsigned int nSilenceSeconds;  // then the clocks advance this much
    int nExpectedEvent;            // 0: a heartbeat leaves, nothing is reported
};

void PrintTo(const TClockCase &c, std::ostream *pStream) {
    *pStream << c.pszName;
}

class FramingClockTest : public testing::TestWithParam<TClockCase> {
protected:
    FramingClockTest() : m_clock(GetParam().nMonotonicStart) {
        m_framing.AttachLower(&m_bottom, 0);
        m_framing.SetErrorHandler(&m_events);
    }
    void TearDown() override {
        m_reactor.Stop();
        m_reactor.Join();
    }

    CSteppedClock m_clock;
    CSelectReactor m_reactor{&m_clock};
    CHeartbeatCounter m_bottom{&m_reactor};
    CFirstEvent m_events{&m_reactor};
    CFramingProtocol m_framing{&m_reactor};  // 60 s write interval, 120 s read time-out
};

}  // namespace

TEST_P(FramingClockTest, SilenceIsMeasuredOnTheMonotonicClock) {
    const TClockCase &c = GetParam();
    ASSERT_TRUE(m_reactor.Create());
    m_clock.StepWall(c.nWallStepSeconds);
    m_clock.Advance(c.nSilenceSeconds * 1000);
    ASSERT_TRUE(WaitFor([&] { return m_bottom.m_nHeartbeats > 0 || m_events.m_nEventId != 0; }));
    EXPECT_EQ(c.nExpectedEvent, m_events.m_nEventId.load());
    EXPECT_EQ(c.nExpectedEvent == 0 ? 1 : 0, m_bottom.m_nHeartbeats.load());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FramingClockTest,
    testing::Values(TClockCase{"WallBackAnHour", 1000, -3600, 61, 0},
                    TClockCase{"WallForwardAnHour", 1000, 3600, 61, 0},
                    // 30 s before the milliseconds wrap past 2^32.
                    TClockCase{"MonotonicWraps", 0xFFFFFFFFu - 30000, 0, 61, 0},
                    TClockCase{"SilentPeerAfterWallBack", 1000, -3600, 121,
                               SESSION_REASON_READ_TIMEOUT},
                    TClockCase{"SilentPeerAcrossTheWrap", 0xFFFFFFFFu - 30000, 0, 121,
                               SESSION_REASON_READ_TIMEOUT}),
    [](const testing::TestParamInfo<TClockCase> &info) { return info.param.pszName; });

namespace {

// Keeps the first event the framing layer reports with its parameter.
class CFirstEventWithParam : public CEventHandler {
public:
    using CEventHandler::CEventHandler;
    int HandleEvent(int nEventId, int nParam, void * /*pParam*/) override {
        if (m_nEventId.load() == 0) {
            m_nParam = nParam;
            m_nEventId = nEventId;
        }
        return 0;
    }
    std::atomic<int> m_nEventId{0};
    std::atomic<int> m_nParam{0};
};

struct TTimeoutCase {
    const char *pszName;
    unsigned int nTimeoutSeconds;  // as the application sets it
    unsigned int nSilenceSeconds;
    int nExpectedEvent;
    int nExpectedParam;  // the warning's seconds of silence
};

class FramingTimeoutTest : public testing::TestWithParam<TTimeoutCase> {
protected:
    FramingTimeoutTest() {
        m_framing.AttachLower(&m_bottom, 0);
        m_framing.SetErrorHandler(&m_events);
    }
    void TearDown() override {
        m_reactor.Stop();
        m_reactor.Join();
    }

    CSteppedClock m_clock{1000};
    CSelectReactor m_reactor{&m_clock};
    CHeartbeatCounter m_bottom{&m_reactor};
    CFirstEventWithParam m_events{&m_reactor};
    CFramingProtocol m_framing{&m_reactor};
};

}  // namespace

// The heartbeat time-out in seconds: a warning once more than half of it has
// passed in silence, giving the seconds of silence; the end of the session
// once more than all of it has; never less than 4 s.
TEST_P(FramingTimeoutTest, WarnsAfterHalfTheTimeoutAndGivesUpAfterIt) {
    const TTimeoutCase &c = GetParam();
    m_framing.SetReadTimeout(c.nTimeoutSeconds);
    ASSERT_TRUE(m_reactor.Create());
    m_clock.Advance(c.nSilenceSeconds * 1000);
    ASSERT_TRUE(WaitFor([&] { return m_events.m_nEventId != 0; }));
    EXPECT_EQ(c.nExpectedEvent, m_events.m_nEventId.load());
    if (c.nExpectedEvent == SESSION_WARNING_HEARTBEAT) {
        EXPECT_EQ(c.nExpectedParam, m_events.m_nParam.load());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Timeouts, FramingTimeoutTest,
    testing::Values(TTimeoutCase{"WarningAfterHalf", 10, 6, SESSION_WARNING_HEARTBEAT, 6},
                    TTimeoutCase{"EndAfterAll", 10, 11, SESSION_REASON_READ_TIMEOUT, 0},
                    TTimeoutCase{"LongTimeoutWarning", 30, 16, SESSION_WARNING_HEARTBEAT, 16},
                    TTimeoutCase{"NeverBelowFourSeconds", 2, 4, SESSION_WARNING_HEARTBEAT, 4}),
    [](const testing::TestParamInfo<TTimeoutCase> &info) { return info.param.pszName; });
