#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/plugin/ChildProcess.h"

// The plug-in in a host where its runtime cannot create a worker thread: a fatal error of the
// runtime, which would end the host's process, fails the run instead, and the host lives on.
// The runtime is then given up for the rest of the process, so the host is a process of its
// own (WorkerlessHost), which checks the runs and says what did not hold.
namespace {

using vexo::testing::ChildEnd;
using vexo::testing::RunChild;

// Far longer than a host under Wine takes to start, make three runs and end.
constexpr DWORD kWatchdogMilliseconds = 60000;
// WorkerlessHost's status when the plug-in ran on one thread and asked for no worker: apart
// from the runtime's abort (3) and any fault's.
constexpr DWORD kNothingToFail = 77;

TEST(WorkerFailure, FailsTheRunAsOutOfMemoryAndTheHostLivesOn) {
    const ChildEnd end =
        RunChild(std::string("\"") + VEXO_WORKERLESS_HOST_FILE + "\" \"" + VEXO_PLUGIN_FILE + "\"",
                 nullptr, kWatchdogMilliseconds);
    ASSERT_TRUE(end.started) << end.errors;
    ASSERT_TRUE(end.ended) << "still running after " << kWatchdogMilliseconds << " ms";
    if (end.exitCode == kNothingToFail && end.errors.empty()) {
        GTEST_SKIP() << "the plug-in runs on one thread here: no worker to fail";
    }
    EXPECT_EQ(end.exitCode, 0u);
    EXPECT_EQ(end.output, "");
    EXPECT_EQ(end.errors, "");
}

}  // namespace
