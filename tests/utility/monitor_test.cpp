/*
 * Records what ReportEvent hands to the installed sink, to check filtering, text layout, cutting
 * and the sink's lifetime. Sink and level outlive a single test, so each test sets its own and
 * TearDown clears them. The text is built from name, level and message, and reaches Report
 * together with the two values given to the sink's constructor. The last test uses a second thread
 * to replace a sink that is in use.
 */
#include "utility/monitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "waitfor.h"

namespace {

struct TReport {
    int nValue1;
    int nValue2;
    std::string key;
    std::string text;
};

class CRecordingSink : public CMonitorSink {
public:
    explicit CRecordingSink(std::vector<TReport> *pReports)
        : CMonitorSink(3, 4), m_pReports(pReports) {}
    void Report(int nValue1, int nValue2, const char *pszKey, const char *pszText) override {
        m_pReports->push_back({nValue1, nValue2, pszKey, pszText});
    }

private:
    std::vector<TReport> *m_pReports;
};

class MonitorTest : public testing::Test {
protected:
    // m_reports is destroyed after this, so the sink that points to it has to be removed first.
    void TearDown() override {
        SetMonitorSink(nullptr);
        SetMonitorLevel(0);
    }
    std::vector<TReport> m_reports;
};

}  // namespace

TEST_F(MonitorTest, WithoutASinkNothingIsReported) {
    SetMonitorLevel(9);
    EXPECT_EQ(0, ReportEvent("Connect", 5, "%s", "front"));
    SetMonitorSink(new CRecordingSink(&m_reports));
    EXPECT_EQ(0, ReportEvent("Connect", 5, "%s", "front"));
    ASSERT_EQ(1u, m_reports.size());
}

TEST_F(MonitorTest, ReportsUpToTheThresholdWithNameAndLevel) {
    SetMonitorSink(new CRecordingSink(&m_reports));
    // Threshold 5 lets levels 5 and 2 through and drops 6; the level 2 event also gains the
    // Critical prefix.
    SetMonitorLevel(5);
    ReportEvent("Connect", 5, "to %s:%d", "127.0.0.1", 17001);
    ReportEvent("Connect", 6, "too detailed");
    ReportEvent("Disk", 2, "full");
    ASSERT_EQ(2u, m_reports.size());
    EXPECT_EQ(3, m_reports[0].nValue1);
    EXPECT_EQ(4, m_reports[0].nValue2);
    EXPECT_EQ("event", m_reports[0].key);
    EXPECT_EQ("Connect 5 to 127.0.0.1:17001", m_reports[0].text);
    EXPECT_EQ("Critical Disk 2 full", m_reports[1].text);
}

TEST_F(MonitorTest, LongTextsAreCutToTheBuffer) {
    SetMonitorSink(new CRecordingSink(&m_reports));
    SetMonitorLevel(1);
    const std::string huge(10000, 'x');
    ReportEvent("Pipe", 1, "%s", huge.c_str());
    ASSERT_EQ(1u, m_reports.size());
    // Name and level count toward the 4095 characters and come first, so the cut falls on the end
    // of the message.
    EXPECT_EQ(4095u, m_reports[0].text.size());
    EXPECT_EQ(0u, m_reports[0].text.find("Pipe 1 xxx"));
}

namespace {
// What a holding sink tells the test; owned by the test, so that it stays
// readable whatever becomes of the sink.
struct THoldingState {
    std::atomic<bool> bInReport{false};
    std::atomic<bool> bLetGo{false};
    std::atomic<bool> bDestroyed{false};
};

// A sink whose report waits until it is let go.
class CHoldingSink : public CMonitorSink {
public:
    explicit CHoldingSink(THoldingState *pState) : CMonitorSink(0, 0), m_pState(pState) {}
    ~CHoldingSink() override { m_pState->bDestroyed = true; }
    void Report(int, int, const char *, const char *) override {
        // The lambda captures this local pointer instead of the sink, so polling does not read the
        // sink's own memory.
        THoldingState *pState = m_pState;
        pState->bInReport = true;
        WaitFor([pState] { return pState->bLetGo.load(); });
    }

private:
    THoldingState *m_pState;
};
}  // namespace

// Replacing the sink while another thread is inside its report keeps the old
// sink alive until that report has returned.
TEST_F(MonitorTest, ReplacedSinkLivesUntilTheReportInsideItReturns) {
    THoldingState state;
    SetMonitorSink(new CHoldingSink(&state));
    SetMonitorLevel(5);
    std::thread reporter([] { ReportEvent("Connect", 5, "to %s", "front"); });
    // The replacement below must happen while Report is running; otherwise the old sink would have
    // no report to outlive.
    ASSERT_TRUE(WaitFor([&] { return state.bInReport.load(); }));

    SetMonitorSink(new CRecordingSink(&m_reports));
    EXPECT_FALSE(state.bDestroyed.load());
    ReportEvent("Connect", 5, "to %s", "second");  // the new sink serves at once
    ASSERT_EQ(1u, m_reports.size());
    EXPECT_EQ("Connect 5 to second", m_reports[0].text);

    state.bLetGo = true;
    reporter.join();
    // Checked only after join, when the held report has surely returned and nothing may keep the
    // old sink alive.
    EXPECT_TRUE(state.bDestroyed.load());
}
