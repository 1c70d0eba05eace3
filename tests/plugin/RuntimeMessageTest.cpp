#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "tests/plugin/ChildProcess.h"

// The plug-in's OpenMP runtime formats each message it has to say with integer and string
// inserts, and the program that said it lives on. Each case is a program of its own
// (RuntimeMessages), since the runtime holds on to the standard error it first wrote to.
namespace {

using vexo::testing::ChildEnd;
using vexo::testing::RunChild;

constexpr DWORD kWatchdogMilliseconds = 30000;

// The runtime numbers its messages in the order of its catalogue, which a new release may
// change: "#12:" reads "#N:".
std::string WithoutMessageNumbers(const std::string& text) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        result += text[i];
        if (text[i] == '#' && i + 1 < text.size() &&
            std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
            result += 'N';
            while (i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
                ++i;
            }
        }
    }
    return result;
}

struct MessageCase {
    const char* name;
    const char* said;  // the runtime's standard error, message numbers as #N
};

class RuntimeMessage : public testing::TestWithParam<MessageCase> {};

TEST_P(RuntimeMessage, IsFormattedAndTheProgramLivesOn) {
    const MessageCase& c = GetParam();
    const ChildEnd end = RunChild(std::string("\"") + VEXO_RUNTIME_MESSAGES_FILE + "\" " + c.name,
                                  nullptr, kWatchdogMilliseconds);
    ASSERT_TRUE(end.started) << end.errors;
    EXPECT_TRUE(end.ended) << "still running after " << kWatchdogMilliseconds << " ms";
    EXPECT_EQ(end.exitCode, 0u);
    EXPECT_EQ(end.output, "");
    EXPECT_EQ(WithoutMessageNumbers(end.errors), c.said);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, RuntimeMessage,
    testing::Values(
        // Said only when asked for: the plug-in, a guest in its host, never asks.
        MessageCase{"unasked-warning", ""},
        MessageCase{"negative-active-levels",
                    "OMP: Warning #N: Requested number of active parallel levels \"-3\" is "
                    "negative; ignored.\n"},
        MessageCase{"unknown-schedule",
                    "OMP: Warning #N: Wrong schedule type 42, see <omp.h> or <omp_lib.h> file "
                    "for the list of values supported.\n"
                    "OMP: Hint Will use default schedule type (static, no chunk).\n"},
        MessageCase{"invalid-setting",
                    "OMP: Warning #N: KMP_BLOCKTIME: \"garbage\" is an invalid value; ignored.\n"
                    "OMP: Warning #N: KMP_BLOCKTIME value \"garbage\" is invalid.\n"
                    "OMP: Info #N: KMP_BLOCKTIME value \"200\" will be used.\n"},
        MessageCase{"team-too-large",
                    "OMP: Warning #N: Cannot form a team with 4 threads, using 2 instead.\n"
                    "OMP: Hint Consider unsetting KMP_DEVICE_THREAD_LIMIT (KMP_ALL_THREADS), "
                    "KMP_TEAMS_THREAD_LIMIT, and OMP_THREAD_LIMIT (if any are set).\n"}),
    [](const testing::TestParamInfo<MessageCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name) {
            ch = ch == '-' ? '_' : ch;
        }
        return name;
    });

}  // namespace
