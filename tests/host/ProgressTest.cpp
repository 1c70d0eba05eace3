/*
 * Exercises the progress counter shared through the global gProgressState: UpdateProgress applies
 * numbered operations to its enabled flag, total and done count, and ReportHostProgress maps the
 * correction's start, step and end stages onto those operations. Each change made while reporting
 * is enabled is expected to reach the host as one (done, total) pair, which FilterHost logs and
 * ProgressReports returns. The fixture's HostCall points the call's globals at the fixture's host,
 * so each test reads the reports of its own host. The fixture does not reset gProgressState, so
 * its values carry over from one test or case to the next unless a test resets them.
 */
#include "host/Progress.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/host/HostCall.h"
#include "tools/filterhost/FilterHost.h"

namespace {

using vexo::filterhost::FilterHost;
using vexo::filterhost::HostFaults;
using vexo::filterhost::HostImage;
using Reports = std::vector<std::pair<int32_t, int32_t>>;

class Progress : public ::testing::Test {
protected:
    // A 4 x 4 image of one 8-bit plane; these tests read no pixels, so the image only gives the
    // host something to hold.
    FilterHost host{HostImage(4, 4, 1, 8)};
    // Declared after host so that it is built from an already constructed host, because members
    // are initialised in declaration order.
    HostCall call{host};
};

// A run as the host sees it: the start handler switches reporting on, the
// correction begins with planes x rows steps, steps once per row and ends after
// the last plane; a run that fails after some rows never ends its report, and the
// start handler's finish then completes it.
void RunReports(int32_t planes, int32_t rows, int32_t failAfterRows) {
    UpdateProgress(ProgressOpEnable);
    ReportHostProgress(CAProgressStart, planes * rows);
    const bool failed = failAfterRows >= 0;
    // A failAfterRows of -1 marks a successful run; otherwise only that many steps are made, for
    // example 3 of the 6 in the failing case.
    const int32_t rowsDone = failed ? failAfterRows : planes * rows;
    for (int32_t row = 0; row < rowsDone; ++row) {
        ReportHostProgress(CAProgressStep, 1);
    }
    if (!failed) {
        ReportHostProgress(CAProgressEnd, 0);
    }
    // After a successful end, the end and the finish together add just one closing (6, 6), so the
    // successful case logs eight pairs: the start, six steps and that one.
    UpdateProgress(ProgressOpFinish);
    UpdateProgress(ProgressOpDisable);
}

TEST_F(Progress, RunsReportEveryStepOnceAndCompleteOnFailure) {
    struct Case {
        const char* name;
        int32_t failAfterRows;
        Reports expected;
    };
    const Case cases[] = {
        {"successful run", -1, {{0, 6}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}, {6, 6}}},
        {"fails in the second plane's request after 3 rows",
         3,
         {{0, 6}, {1, 6}, {2, 6}, {3, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}}},
    };
    // The cases share gProgressState without a reset; the start stage sets the total afresh, and
    // the second case's first report is still expected at (0, 6) although the first case left done
    // at 7.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.ClearLogs();
        RunReports(2, 3, c.failAfterRows);
        EXPECT_EQ(host.ProgressReports(), c.expected);
        EXPECT_FALSE(gProgressState.enabled);
        // Done ends at 7, one past the total of 6, whichever stage closed the report; in the
        // failing case the finish reports (3, 6) and then each count up to (6, 6).
        EXPECT_EQ(gProgressState.done, 7);
    }
}

TEST_F(Progress, OperationsMoveTheCountsAndReportOnlyWhileEnabled) {
    struct Case {
        const char* name;
        std::function<void()> script;
        Reports expected;
        // The state expected after the script, given in the order enabled, total, done.
        ProgressState after;
    };
    const std::vector<Case> cases = {
        {"steps while off change nothing",
         [] {
             // Begin while off sets the total but logs nothing, and the three steps then leave
             // done at 0.
             UpdateProgress(ProgressOpBegin, 100);
             for (int i = 0; i < 3; ++i) {
                 UpdateProgress(ProgressOpStep);
             }
         },
         {},
         {false, 100, 0}},
        {"a step once on reports",
         [] {
             UpdateProgress(ProgressOpBegin, 100);
             UpdateProgress(ProgressOpEnable);
             UpdateProgress(ProgressOpStep);
         },
         {{1, 100}},
         {true, 100, 1}},
        {"no step past the total",
         [] {
             UpdateProgress(ProgressOpEnable);
             // Begin after enable reports (0, 1); the second step finds done already at the total,
             // so it neither moves done nor reports.
             UpdateProgress(ProgressOpBegin, 1);
             UpdateProgress(ProgressOpStep);
             UpdateProgress(ProgressOpStep);
         },
         {{0, 1}, {1, 1}},
         {true, 1, 1}},
        {"finish of an empty report reports (0, 0) once more",
         [] {
             UpdateProgress(ProgressOpEnable);
             UpdateProgress(ProgressOpBegin, 0);
             // With done and total both 0, the finish reports (0, 0) and leaves done at 1, one
             // past the total.
             UpdateProgress(ProgressOpFinish);
         },
         {{0, 0}, {0, 0}},
         {true, 0, 1}},
        {"finish while off still passes the total",
         [] {
             UpdateProgress(ProgressOpBegin, 4);
             // The finish made while off still moves done to 5, past the total of 4, without a
             // report; the enabled finish then finds done already past the total and reports
             // nothing.
             UpdateProgress(ProgressOpFinish);
             UpdateProgress(ProgressOpEnable);
             UpdateProgress(ProgressOpFinish);
         },
         {},
         {true, 4, 5}},
        {"set done and add to the total report",
         [] {
             UpdateProgress(ProgressOpEnable);
             // The total is still 0 from the reset, so set done reports (5, 0), and adding 10 then
             // reports (5, 10).
             UpdateProgress(ProgressOpSetDone, 5);
             UpdateProgress(ProgressOpAddTotal, 10);
         },
         {{5, 0}, {5, 10}},
         {true, 10, 5}},
        {"unknown operations are ignored",
         [] {
             UpdateProgress(ProgressOpEnable);
             UpdateProgress(ProgressOpBegin, 10);
             // Codes 7 and -1 leave the state as Begin left it and add no report.
             UpdateProgress(static_cast<ProgressOp>(7), 3);
             UpdateProgress(static_cast<ProgressOp>(-1), 3);
         },
         {{0, 10}},
         {true, 10, 0}},
        {"steps of none or fewer, and unknown stages, do nothing",
         [] {
             UpdateProgress(ProgressOpEnable);
             ReportHostProgress(CAProgressStart, 10);
             // Steps of 0 and -5, and stages 3 and -1, leave only the start's (0, 10) in the log.
             ReportHostProgress(CAProgressStep, 0);
             ReportHostProgress(CAProgressStep, -5);
             ReportHostProgress(static_cast<CAProgressStage>(3), 10);
             ReportHostProgress(static_cast<CAProgressStage>(-1), 10);
         },
         {{0, 10}},
         {true, 10, 0}},
        {"a step of several counts each",
         [] {
             UpdateProgress(ProgressOpEnable);
             ReportHostProgress(CAProgressStart, 5);
             // One step of 3 reports each count 1, 2 and 3 in turn rather than jumping straight to
             // 3.
             ReportHostProgress(CAProgressStep, 3);
         },
         {{0, 5}, {1, 5}, {2, 5}, {3, 5}},
         {true, 5, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The global is reset before each script so that no case depends on the state left by the
        // one before it.
        gProgressState = ProgressState{false, 0, 0};
        host.ClearLogs();
        c.script();
        EXPECT_EQ(host.ProgressReports(), c.expected);
        EXPECT_EQ(gProgressState.enabled, c.after.enabled);
        EXPECT_EQ(gProgressState.total, c.after.total);
        EXPECT_EQ(gProgressState.done, c.after.done);
    }
}

// The repetition of a step is not held to 16 bits, and a count beyond the total
// ends at the total.
TEST_F(Progress, LargeStepCountsAdvanceToTheTotal) {
    UpdateProgress(ProgressOpBegin, 50000);
    UpdateProgress(ProgressOpEnable);
    // 40000 is beyond the 16-bit range, so done reaching 40000 shows the count was not truncated;
    // each of those counts logs its own report.
    ReportHostProgress(CAProgressStep, 40000);
    EXPECT_EQ(gProgressState.done, 40000);
    // The largest int32 count stops at the total, which adds 10000 more reports, from 40001 to
    // 50000.
    ReportHostProgress(CAProgressStep, 0x7FFFFFFF);
    EXPECT_EQ(gProgressState.done, 50000);
    EXPECT_EQ(host.ProgressReports().size(), 50000u);  // begun while off
}

// A record without progressProc while reporting is on: no call through null, and
// the counts move as they would.
TEST_F(Progress, MissingProgressProcSkipsReportsOnly) {
    HostFaults faults;
    faults.noProgressProc = true;
    host.SetFaults(faults);
    // A successful run as in the first test; the state ends at total 6 and done 7, just as it does
    // when the host logs all eight pairs.
    RunReports(2, 3, -1);
    EXPECT_TRUE(host.ProgressReports().empty());
    EXPECT_EQ(gProgressState.done, 7);
    EXPECT_EQ(gProgressState.total, 6);
}

}  // namespace
