// A run started without some of its standard streams (`2>&-`) writes its output
// whole, with nothing in it that was meant for those streams: not even a line a
// library writes to one of them while the output is being written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "tests/cli/ToolRunner.h"
#include "tests/cli/ToolTestSupport.h"
#include "tools/vexo-host/ToolError.h"
#include "tools/vexo-host/images/ImageFiles.h"

namespace vexo::hosttool {
namespace {

struct ClosedCase {
    const char* name;
    std::vector<int> closed;
};

class ClosedStreams : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedStreams, LeaveTheOutputWhole) {
    const testing::TempFolder folder;
    // Large enough that its writing takes a while, for the plug-in to write into.
    const RasterImage image =
        testing::PatternImage(FileFormat::Png, ColourModel::Rgb, 0, 8, 1600, 1200);
    WriteImage(folder / "in.png", image);
    testing::ToolLaunch launch;
    launch.closedDescriptors = GetParam().closed;
    // Not quiet: the progress goes to the closed stream too.
    const testing::ToolRun run = testing::RunTool(
        {"correct", "--plugin", VEXO_STRAY_WRITING_PLUGIN, folder / "in.png", folder / "out.png"},
        launch);
    EXPECT_EQ(run.exitCode, kExitOk);

    const std::vector<uint8_t> bytes = testing::FileBytes(folder / "out.png");
    constexpr std::string_view kStray = "a stray line";
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), kStray.begin(), kStray.end()), bytes.end());
    EXPECT_EQ(ReadImage(folder / "out.png").samples, image.samples);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"in.png", "out.png"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClosedStreams,
    ::testing::Values(ClosedCase{"Error", {STDERR_FILENO}},
                      ClosedCase{"OutputAndError", {STDOUT_FILENO, STDERR_FILENO}},
                      ClosedCase{"AllThree", {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}}),
    [](const ::testing::TestParamInfo<ClosedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vexo::hosttool
