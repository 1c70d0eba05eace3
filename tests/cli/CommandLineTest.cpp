/*
 * Tests ParseCommandLine and ParseSelection by feeding them argument vectors and capturing the
 * text each writes to its two streams. Parse is the one route into the parser, and each test
 * checks the returned action, exit code and fields together with the captured text. Help and
 * version must exit with 0 and write only to the output stream. Every refused command line must
 * exit with kExitUsage and write exactly one line, starting with "vexo-host: ", to the error
 * stream. The help text must list every exit code from kExitOk to kExitThreadsRefused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tools/vexo-host/CommandLine.h"
#include "tools/vexo-host/ToolError.h"

namespace vexo::hosttool {
namespace {

// Keeps both captured streams beside the result, so a test can check which stream a message went
// to and that the other stayed empty.
struct Parsed {
    CommandLine command;
    std::string out;
    std::string err;
};

// Takes the arguments by value so that the program's name can be put first, where a real argument
// vector holds it.
Parsed Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "vexo-host");
    std::ostringstream out;
    std::ostringstream err;
    // The two strings start empty and are filled only after ParseCommandLine has returned and
    // written everything it will write.
    Parsed parsed{ParseCommandLine(args, out, err), "", ""};
    parsed.out = out.str();
    parsed.err = err.str();
    return parsed;
}

TEST(CommandLine, ReadsSelections) {
    EXPECT_EQ(ParseSelection("0,0,24,24"), (Selection{0, 0, 24, 24}));
    EXPECT_EQ(ParseSelection("10,20,300,400"), (Selection{10, 20, 300, 400}));
    // Each bad string breaks one rule: the wrong count of fields, a non-digit, a trailing comma, a
    // sign, a space, a third or fourth value not above the first or second, the wrong separator,
    // or a number too large to fit.
    for (const char* bad :
         {"", "1,2,3", "1,2,3,4,5", "0,0,24,x", "0,0,24,24,", "-1,0,24,24", "0, 0,24,24",
          "5,0,5,24", "0,9,24,8", "0;0;24;24", "0,0,99999999999,24"}) {
        EXPECT_FALSE(ParseSelection(bad).has_value()) << bad;
    }
}

TEST(CommandLine, ParsesTheCorrectCommand) {
    const Parsed plain = Parse({"correct", "in.png", "out.png"});
    ASSERT_EQ(plain.command.action, CommandLine::Action::Correct);
    EXPECT_EQ(plain.command.correct.input, "in.png");
    EXPECT_EQ(plain.command.correct.output, "out.png");
    EXPECT_EQ(plain.command.correct.plugin, "");
    EXPECT_FALSE(plain.command.correct.selection);
    EXPECT_FALSE(plain.command.correct.quiet);

    // Options come before, between and after the paths, and --selection is also given in its "="
    // form; the first bare word is still the input and the second the output.
    const Parsed full = Parse(
        {"correct", "--quiet", "--plugin", "p.so", "in.tif", "--selection=1,2,30,40", "out.tif"});
    ASSERT_EQ(full.command.action, CommandLine::Action::Correct);
    EXPECT_EQ(full.command.correct.input, "in.tif");
    EXPECT_EQ(full.command.correct.output, "out.tif");
    EXPECT_EQ(full.command.correct.plugin, "p.so");
    EXPECT_EQ(full.command.correct.selection, (Selection{1, 2, 30, 40}));
    EXPECT_TRUE(full.command.correct.quiet);
    EXPECT_TRUE(Parse({"correct", "-q", "a", "b"}).command.correct.quiet);
}

TEST(CommandLine, ParsesTheInfoCommand) {
    EXPECT_EQ(Parse({"info"}).command.action, CommandLine::Action::Info);
    const Parsed named = Parse({"info", "--plugin", "p.so"});
    EXPECT_EQ(named.command.action, CommandLine::Action::Info);
    EXPECT_EQ(named.command.info.plugin, "p.so");
}

TEST(CommandLine, ShowsHelpAndVersionOnStandardOutput) {
    // -h and --help are accepted both alone and after a command, and --version with them.
    for (const std::vector<const char*>& args : {std::vector<const char*>{"--help"},
                                                 {"-h"},
                                                 {"correct", "--help"},
                                                 {"info", "-h"},
                                                 {"--version"}}) {
        const Parsed parsed = Parse(args);
        EXPECT_EQ(parsed.command.action, CommandLine::Action::Exit) << args.back();
        EXPECT_EQ(parsed.command.exitCode, 0) << args.back();
        EXPECT_NE(parsed.out, "") << args.back();
        EXPECT_EQ(parsed.err, "") << args.back();
    }
    // Help after a command is that command's own, so it names --selection; only the general help
    // carries the list of exit codes.
    EXPECT_NE(Parse({"correct", "--help"}).out.find("--selection"), std::string::npos);
    EXPECT_NE(Parse({"--help"}).out.find("Exit codes"), std::string::npos);
}

TEST(CommandLine, HelpListsEveryExitCode) {
    const std::string help = Parse({"--help"}).out;
    const size_t start = help.find("Exit codes:");
    ASSERT_NE(start, std::string::npos) << help;
    // Takes the text from "Exit codes:" up to the first blank line and turns its line breaks into
    // spaces, so a code at the start of a wrapped line still matches below.
    std::string codes = help.substr(start, help.find("\n\n", start) - start);
    std::replace(codes.begin(), codes.end(), '\n', ' ');
    // The loop relies on the exit codes being consecutive integers from kExitOk to
    // kExitThreadsRefused.
    for (int code = kExitOk; code <= kExitThreadsRefused; ++code) {
        // The first code follows ": " and each later one follows ", ", each with a space after it;
        // for example, 0 must appear as ": 0 " and 3 as ", 3 ". The trailing space stops 1 from
        // matching the start of 10.
        const std::string listed = (code == kExitOk ? ": " : ", ") + std::to_string(code) + " ";
        EXPECT_NE(codes.find(listed), std::string::npos) << code << " in " << codes;
    }
}

TEST(CommandLine, RefusesWhatMakesNoSenseInOneLine) {
    for (const std::vector<const char*>& args : {
             // Nothing but the program's name.
             std::vector<const char*>{},
             {"fix", "a", "b"},
             {"correct"},
             {"correct", "in.png"},
             {"correct", "a", "b", "c"},
             {"correct", "a", ""},
             {"correct", "a", "b", "--selection"},
             {"correct", "a", "b", "--selection", "1,2,3"},
             {"correct", "a", "b", "--selection", ""},
             {"correct", "a", "b", "--frobnicate"},
             {"correct", "a", "b", "--plugin", ""},
             {"correct", "--plugin=", "a", "b"},
             {"info", "extra"},
             {"info", "--plugin", ""},
         }) {
        const Parsed parsed = Parse(args);
        // args.back() cannot be called on the empty vector, so that case gets a label of its own.
        const std::string shown = args.empty() ? "(nothing)" : args.back();
        EXPECT_EQ(parsed.command.action, CommandLine::Action::Exit) << shown;
        EXPECT_EQ(parsed.command.exitCode, kExitUsage) << shown;
        EXPECT_EQ(parsed.out, "") << shown;
        ASSERT_FALSE(parsed.err.empty()) << shown;
        // rfind from position 0 can only match at the start, so this checks that the message
        // begins with the prefix.
        EXPECT_EQ(parsed.err.rfind("vexo-host: ", 0), 0u) << parsed.err;
        // The only newline is the last character, so the message is exactly one line.
        EXPECT_EQ(parsed.err.find('\n'), parsed.err.size() - 1) << parsed.err;
    }
}

}  // namespace
}  // namespace vexo::hosttool
