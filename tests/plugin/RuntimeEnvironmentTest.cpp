#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/plugin/ChildProcess.h"

// The plug-in in a host whose environment carries settings for the host's own OpenMP runtime:
// valid ones, wrong ones, and ones that make a runtime talk. The plug-in's runtime is its own
// and reads none of them, so each run returns normally, prints nothing and corrects exactly as
// in a clean environment. Each case is a host process of its own (EnvironmentHost).
namespace {

using vexo::testing::ChildEnd;
using vexo::testing::Describe;
using vexo::testing::RunChild;

// Far longer than a host under Wine takes to start, correct both images and end.
constexpr DWORD kWatchdogMilliseconds = 60000;

bool IsRuntimeSetting(const std::string& entry) {
    std::string name = entry.substr(0, 4);
    for (char& ch : name) {
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    return name == "OMP_" || name == "KMP_";
}

// This process's environment without any runtime setting, with setting (NAME=VALUE) added.
std::vector<char> EnvironmentWith(const std::string& setting) {
    std::vector<char> block;
    char* strings = GetEnvironmentStringsA();
    for (const char* entry = strings; *entry != '\0'; entry += std::strlen(entry) + 1) {
        if (!IsRuntimeSetting(entry)) {
            block.insert(block.end(), entry, entry + std::strlen(entry) + 1);
        }
    }
    FreeEnvironmentStringsA(strings);
    if (!setting.empty()) {
        block.insert(block.end(), setting.begin(), setting.end());
        block.push_back('\0');
    }
    block.push_back('\0');
    return block;
}

std::string TemporaryPath(const std::string& name) {
    char folder[MAX_PATH];
    GetTempPathA(sizeof(folder), folder);
    return std::string(folder) + "vexo-environment-" + std::to_string(GetCurrentProcessId()) + "-" +
           name;
}

std::string ReadAndRemove(const std::string& path) {
    std::string bytes;
    {
        std::ifstream file(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    DeleteFileA(path.c_str());
    return bytes;
}

struct HostRun {
    ChildEnd end;
    std::string image;  // what the host wrote: both corrected images
};

HostRun RunHost(const std::string& setting, const std::string& name) {
    const std::string outputPath = TemporaryPath(name);
    const std::vector<char> environment = EnvironmentWith(setting);
    HostRun run;
    run.end = RunChild(std::string("\"") + VEXO_ENVIRONMENT_HOST_FILE + "\" \"" + VEXO_PLUGIN_FILE +
                           "\" \"" + outputPath + "\"",
                       environment.data(), kWatchdogMilliseconds);
    run.image = ReadAndRemove(outputPath);
    return run;
}

// A normal end, with nothing said.
void ExpectQuietReturn(const std::string& run, const ChildEnd& end) {
    SCOPED_TRACE(run + ": " + Describe(end));
    ASSERT_TRUE(end.started) << end.errors;
    EXPECT_TRUE(end.ended) << "still running after " << kWatchdogMilliseconds << " ms";
    EXPECT_EQ(end.exitCode, 0u);
    EXPECT_EQ(end.output, "");
    EXPECT_EQ(end.errors, "");
}

const HostRun& CleanRun() {
    static const HostRun run = RunHost("", "clean");
    return run;
}

// A host run that fails explains itself: how it ended, and all it wrote. A host called
// without its arguments says how to call it and exits with status 2.
TEST(HostRunReport, SaysHowTheHostEndedAndAllItWrote) {
    const ChildEnd end = RunChild(std::string("\"") + VEXO_ENVIRONMENT_HOST_FILE + "\"", nullptr,
                                  kWatchdogMilliseconds);
    const std::string report = Describe(end);
    EXPECT_THAT(report, testing::HasSubstr("exited with status 2 (0x00000002)"));
    EXPECT_THAT(report,
                testing::HasSubstr("EnvironmentHost: usage: EnvironmentHost PLUGIN OUTPUT"));
}

class RuntimeEnvironment : public testing::TestWithParam<const char*> {};

TEST_P(RuntimeEnvironment, LeavesTheRunAsInACleanEnvironment) {
    const HostRun& clean = CleanRun();
    ExpectQuietReturn("the run in a clean environment", clean.end);
    ASSERT_FALSE(clean.image.empty());

    const HostRun run = RunHost(GetParam(), "set");
    ExpectQuietReturn(std::string("the run with ") + GetParam(), run.end);
    EXPECT_EQ(run.image.size(), clean.image.size());
    EXPECT_TRUE(run.image == clean.image) << "the output differs from a clean environment's";
}

INSTANTIATE_TEST_SUITE_P(
    Settings, RuntimeEnvironment,
    testing::Values(
        // Values a runtime warns about, or refuses.
        "OMP_THREAD_LIMIT=1", "OMP_THREAD_LIMIT=4", "OMP_NUM_THREADS=0", "OMP_STACKSIZE=1",
        "KMP_AFFINITY=garbage", "OMP_PLACES=garbage", "KMP_BLOCKTIME=garbage",
        "KMP_HW_SUBSET=garbage", "OMP_WAIT_POLICY=garbage", "OMP_DYNAMIC=garbage",
        "KMP_LIBRARY=garbage", "OMP_MAX_ACTIVE_LEVELS=-1", "KMP_DEVICE_THREAD_LIMIT=1",
        "KMP_ALL_THREADS=1", "KMP_TEAMS_THREAD_LIMIT=1",
        // Valid ones.
        "OMP_NUM_THREADS=4", "OMP_NUM_THREADS=1", "OMP_PROC_BIND=true", "OMP_PLACES=cores",
        "OMP_WAIT_POLICY=active", "OMP_WAIT_POLICY=passive",
        "KMP_AFFINITY=granularity=fine,compact,1,0", "KMP_BLOCKTIME=infinite", "OMP_DYNAMIC=true",
        "KMP_LIBRARY=serial",
        // Ones that make a runtime talk.
        "KMP_AFFINITY=verbose", "OMP_DISPLAY_ENV=true", "OMP_DISPLAY_ENV=verbose", "KMP_SETTINGS=1",
        "KMP_WARNINGS=1", "KMP_VERSION=1", "OMP_DISPLAY_AFFINITY=true", "KMP_CODEPAGE=garbage",
        "KMP_DUMP_CATALOG=1", "KMP_CONSISTENCY_CHECK=all"),
    [](const testing::TestParamInfo<const char*>& info) {
        std::string name = info.param;
        for (char& ch : name) {
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return name;
    });

}  // namespace
