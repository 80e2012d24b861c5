/*
 * Runs the fatal exits in death-test child processes and matches their output against patterns.
 * The design and runtime errors print a report themselves, while the emergency exit stays silent
 * unless a monitor sink is set. The exception types are checked in the test process through their
 * getters.
 */
#include "utility/fatalerror.h"

#include <gtest/gtest.h>

#include "platform/osprobe.h"
#include "utility/monitor.h"

// The reports go to standard output; a death test watches standard error.
static void StdoutToStderr() {
    OsStandardOutputToError();
}

// The %s in the message must come out unchanged, so the text cannot be used as a format.
TEST(FatalErrorDeathTest, DesignErrorPrintsLineAndAborts) {
    EXPECT_DEATH((StdoutToStderr(), DESIGN_ERROR("bad 100%s value")),
                 "DesignError:bad 100%s value in line .+ of file .*fatalerror_test.cpp");
}

TEST(FatalErrorDeathTest, RuntimeErrorPrintsLineAndAborts) {
    EXPECT_DEATH((StdoutToStderr(), FatalRuntimeError("no socket", "net.cpp", 42)),
                 "^RuntimeError:no socket in line 42 of file net.cpp\n$");
}

namespace {
class CStderrSink : public CMonitorSink {
public:
    CStderrSink() : CMonitorSink(7, 8) {}
    void Report(int nValue1, int nValue2, const char *pszKey, const char *pszText) override {
        std::fprintf(stderr, "<%d %d %s %s>", nValue1, nValue2, pszKey, pszText);
    }
};
}  // namespace

TEST(FatalErrorDeathTest, EmergencyExitReportsMonitorEventOnly) {
    EXPECT_DEATH((StdoutToStderr(), EMERGENCY_EXIT("flow broken")), "^$");
    // Sink and level are set inside the statement, so they change only the child; threshold 1 is
    // enough for this level 1 event.
    EXPECT_DEATH(
        {
            SetMonitorSink(new CStderrSink);
            SetMonitorLevel(1);
            EmergencyExit("flow broken", "flow.cpp", 9);
        },
        "<7 8 event EmergencyExit 1 :flow broken in line 9 of file flow.cpp\n>");
}

TEST(FatalError, ExceptionTypesKeepTheirCopyOfTheMessage) {
    char szMessage[] = "queue full";
    CRuntimeError error(szMessage, "queue.cpp", 17);
    // If the error had kept only the pointer, GetMsg would now show this change.
    szMessage[0] = 'X';
    EXPECT_STREQ("queue full", error.GetMsg());
    EXPECT_STREQ("queue.cpp", error.GetFile());
    EXPECT_EQ(17, error.GetLine());
    CDesignError design("null argument", "api.cpp", 3);
    EXPECT_STREQ("null argument", design.GetMsg());
    EXPECT_EQ(3, design.GetLine());
}
