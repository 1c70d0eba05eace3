/*
 * Runs the built tool as a separate process and checks what it prints. The info command prints a
 * test plug-in's property list as "Label: value" lines, which HasLine finds whatever the padding.
 * The help output must list the commands and options. Every printing command is also run with
 * standard output on a full device, and must fail saying why.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/ToolRunner.h"
#include "tools/vexo-host/ToolError.h"

namespace vexo::hosttool {
namespace {

using testing::RunTool;

// A labelled line of the report, whatever the padding.
::testing::AssertionResult HasLine(const std::string& text, const std::string& label,
                                   const std::string& value) {
    // A line matches only if it starts with label and ":", then at least one space, then exactly
    // value. "Kind:   8BFM (filter)" matches "Kind"; "Kind:8BFM (filter)" does not.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(label + ":", 0) != 0) {
            continue;
        }
        // A line that is only spaces after the colon gives npos and so no match.
        const size_t start = line.find_first_not_of(' ', label.size() + 1);
        // The "start greater than label.size() + 1" test is what requires at least one space after
        // the colon.
        if (start != std::string::npos && start > label.size() + 1 && line.substr(start) == value) {
            return ::testing::AssertionSuccess();
        }
    }
    // Prints the whole output, so a failure shows what the report held instead.
    return ::testing::AssertionFailure() << "no line '" << label << ": " << value << "' in\n"
                                         << text;
}

TEST(Info, ShowsWhatAHostReadsFromThePropertyList) {
    // With no --plugin, the tool loads the plug-in built as VEXO_PLUGIN, whose path the first line
    // must show.
    const testing::ToolRun run = RunTool({"info"});
    // The exit code is checked first, since the lines below mean nothing if the run failed.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string& out = run.out;
    EXPECT_TRUE(HasLine(out, "Plug-in", VEXO_PLUGIN));
    EXPECT_TRUE(HasLine(out, "Property list", "version 0, 11 properties"));
    EXPECT_TRUE(HasLine(out, "Kind", "8BFM (filter)"));
    EXPECT_TRUE(HasLine(out, "Name", "Pellion 3 (Cropped) [x64] v1.2.5"));
    EXPECT_TRUE(HasLine(out, "Category", "Corvane Inc"));
    EXPECT_TRUE(HasLine(out, "Interface version", "4.0"));
    EXPECT_TRUE(HasLine(out, "Entry point (x64)", "PluginMain"));
    EXPECT_TRUE(HasLine(out, "Image modes", "grayscale, RGB, CMYK, multichannel, Lab"));
    // The expression must print as stored, with its uneven spacing kept.
    EXPECT_TRUE(HasLine(out, "Enable expression",
                        "in (PSHOP_ImageMode, RGBMode, RGB48Mode,CMYKMode, CMYK64Mode,"
                        "GrayScaleMode, GrayScale16Mode,LabMode, Lab48Mode, MultichannelMode ) "
                        "||PSHOP_ImageDepth == 16"));
    EXPECT_TRUE(HasLine(out, "Maximum size", "2000000 x 2000000 pixels"));
    EXPECT_TRUE(HasLine(out, "Filter layers", "supported"));
    EXPECT_TRUE(HasLine(out, "Scripting",
                        "class zVrp, event zVrp, terminology resource 16003, scope "
                        "{A107BD7E-9A2D-4af7-9E85-65C1CDB85D78}"));
    // The seven filter cases are indented two spaces, so each label carries those spaces and must
    // match from the start of the line.
    for (const char* filterCase :
         {"flat image without selection", "flat image with selection", "floating selection",
          "editable transparency without selection", "editable transparency with selection",
          "protected transparency without selection", "protected transparency with selection"}) {
        EXPECT_TRUE(HasLine(out, std::string("  ") + filterCase,
                            "input straight data, output straight data, no options"));
    }
}

TEST(Info, SaysWhenThereIsNoPropertyListToRead) {
    // This plug-in has no property list, so info fails with that code and prints nothing on
    // standard output.
    const testing::ToolRun run = RunTool({"info", "--plugin", VEXO_FAILING_PLUGIN});
    EXPECT_EQ(run.exitCode, kExitPluginUnavailable);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("has no property list (looked for "), std::string::npos) << run.err;
}

TEST(Help, ListsTheCommandsAndTheirOptions) {
    const testing::ToolRun top = RunTool({"--help"});
    EXPECT_EQ(top.exitCode, 0);
    EXPECT_NE(top.out.find("Usage: vexo-host"), std::string::npos) << top.out;
    EXPECT_NE(top.out.find("correct"), std::string::npos);
    EXPECT_NE(top.out.find("info"), std::string::npos);
    const testing::ToolRun correct = RunTool({"correct", "--help"});
    EXPECT_EQ(correct.exitCode, 0);
    // The correct command's own help must name its arguments and each option.
    for (const char* option : {"INPUT", "OUTPUT", "--plugin", "--selection", "--quiet"}) {
        EXPECT_NE(correct.out.find(option), std::string::npos) << option;
    }
}

// What the commands print to standard output must reach it: into a full device,
// each says so and fails, as the core utilities do. A command's own failure, which
// prints nothing there, keeps its code.
struct PrintingRun {
    // Test name, used by the suite's name generator.
    const char* name;
    // Arguments passed to the tool.
    std::vector<std::string> args;
    // Exit code the run must end with.
    int exitCode;
    // Text standard error must contain.
    const char* message;
};

// The four runs that print on success must fail with kExitFailure once output cannot be written.
// The last fails first and prints nothing there, so it keeps kExitPluginUnavailable.
const PrintingRun kPrintingRuns[] = {
    {"Info", {"info"}, kExitFailure, "vexo-host: cannot write standard output: "},
    {"Help", {"--help"}, kExitFailure, "vexo-host: cannot write standard output: "},
    {"CommandHelp",
     {"correct", "--help"},
     kExitFailure,
     "vexo-host: cannot write standard output: "},
    {"Version", {"--version"}, kExitFailure, "vexo-host: cannot write standard output: "},
    {"InfoWithoutPropertyList",
     {"info", "--plugin", VEXO_FAILING_PLUGIN},
     kExitPluginUnavailable,
     "has no property list"},
};

class IntoAFullDevice : public ::testing::TestWithParam<PrintingRun> {};

TEST_P(IntoAFullDevice, FailsSayingWhy) {
    const PrintingRun& c = GetParam();
    testing::ToolLaunch launch;
    // Every write to /dev/full fails with "No space left on device".
    launch.standardOutput = "/dev/full";
    const testing::ToolRun run = RunTool(c.args, launch);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // Where the write failure is the only error, standard error must hold exactly that one line.
    if (c.exitCode == kExitFailure) {
        EXPECT_EQ(run.err, std::string(c.message) + "No space left on device\n");
    }
}

// Tests are named after each case's name field, such as StandardOutput/IntoAFullDevice.Info.
INSTANTIATE_TEST_SUITE_P(StandardOutput, IntoAFullDevice, ::testing::ValuesIn(kPrintingRuns),
                         [](const ::testing::TestParamInfo<PrintingRun>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vexo::hosttool
