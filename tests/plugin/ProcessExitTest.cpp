#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/plugin/ChildProcess.h"

// A host process's end after a run of the plug-in's parallel runtime. By the time a DLL hears
// that its process ends, the system has ended every other thread, the runtime's sleeping workers
// among them; what the runtime does then must neither wait for them nor wake them. Each case is a
// process of its own (ExitingHost), watched from here.
namespace {

using vexo::testing::ChildEnd;
using vexo::testing::RunChild;

// Far longer than a process under Wine takes to start, run and end; only a hang reaches it.
constexpr DWORD kWatchdogMilliseconds = 30000;

// Runs ExitingHost MODE LIBRARY; a child that has not ended when the watchdog fires is killed.
ChildEnd RunExitingHost(const char* mode, const char* library) {
    return RunChild(
        std::string("\"") + VEXO_EXITING_HOST_FILE + "\" " + mode + " \"" + library + "\"", nullptr,
        kWatchdogMilliseconds);
}

struct ExitCase {
    const char* mode;
    const char* library;
    const char* expectedOutput;
};

class HostProcessEnd : public testing::TestWithParam<ExitCase> {};

TEST_P(HostProcessEnd, EndsPromptlyAndAsTheRuntimeShould) {
    const ExitCase& c = GetParam();
    const ChildEnd end = RunExitingHost(c.mode, c.library);
    ASSERT_TRUE(end.started) << end.errors;
    EXPECT_TRUE(end.ended) << "still running after " << kWatchdogMilliseconds << " ms";
    EXPECT_EQ(end.exitCode, 0u) << end.errors;
    EXPECT_EQ(end.output, c.expectedOutput);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, HostProcessEnd,
    testing::Values(
        // The plug-in's workers sleep on condition variables when the host returns from main
        // or ends its process at once.
        ExitCase{"plugin-return", VEXO_PLUGIN_FILE, "corrected\n"},
        ExitCase{"plugin-exit-process", VEXO_PLUGIN_FILE, "corrected\n"},
        // When the process ends, the runtime's exit handler leaves everything to the system:
        // its registration is still there after it.
        ExitCase{"probe-exit", VEXO_RUNTIME_EXIT_PROBE_FILE,
                 "ran a region\nruntime still registered\n"},
        // When the library is unloaded, its workers are alive and the handler cleans up.
        ExitCase{"probe-unload", VEXO_RUNTIME_EXIT_PROBE_FILE,
                 "ran a region\nruntime unregistered\nunloaded\n"}),
    [](const testing::TestParamInfo<ExitCase>& info) {
        std::string name = info.param.mode;
        for (char& ch : name) {
            ch = ch == '-' ? '_' : ch;
        }
        return name;
    });

}  // namespace
