/*
 * Checks what ProgressDisplay writes for each style: a line per tenth in Lines, a single redrawn
 * bar in Bar, and nothing in None or without a positive total. It also checks that nothing more is
 * written after a write fails, and that FilterHost hands each progress call to its observer.
 * Output goes through real FILE streams: either a temporary file that is read back, or a
 * fopencookie stream whose writes all fail.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "tools/filterhost/FilterHost.h"
#include "tools/vexo-host/ProgressDisplay.h"

namespace vexo::hosttool {
namespace {

// What a display wrote, through a real FILE.
class Captured {
public:
    Captured() : file_(std::tmpfile()) {}
    ~Captured() { std::fclose(file_); }
    std::FILE* File() { return file_; }
    // Flushes buffered output first, then reads from the start, so it can be called more than
    // once.
    std::string Text() {
        std::fflush(file_);
        std::rewind(file_);
        std::string text;
        for (int c; (c = std::fgetc(file_)) != EOF;) {
            text.push_back(static_cast<char>(c));
        }
        return text;
    }

private:
    std::FILE* file_;
};

// As the plug-in reports: a start at 0, one step per row, then the finish,
// which repeats the last steps.
void ReportLikeThePlugin(ProgressDisplay& display, int32_t total) {
    // Makes total + 1 reports, from 0 through total, before the repeated finish.
    for (int32_t done = 0; done <= total; ++done) {
        display.Report(done, total);
    }
    display.Report(total, total);
    display.Finish();
}

TEST(ProgressDisplay, WritesALinePerTenthWhereThereIsNoTerminal) {
    Captured captured;
    ProgressDisplay display(captured.File(), ProgressDisplay::Style::Lines);
    // The 144 steps reach each tenth, and the repeated 100% at the finish adds no second line.
    ReportLikeThePlugin(display, 3 * 48);
    std::string expected;
    for (int percent = 0; percent <= 100; percent += 10) {
        expected += "correcting: " + std::to_string(percent) + "%\n";
    }
    EXPECT_EQ(captured.Text(), expected);
}

TEST(ProgressDisplay, RedrawsOneBarOnATerminal) {
    Captured captured;
    {
        ProgressDisplay display(captured.File(), ProgressDisplay::Style::Bar);
        ReportLikeThePlugin(display, 200);
    }
    const std::string text = captured.Text();
    // The first newline is the last character, so the bar is only ever redrawn with carriage
    // returns.
    EXPECT_EQ(text.find('\n'), text.size() - 1);  // one line, ended once
    EXPECT_NE(text.find("\rcorrecting [" + std::string(40, '#') + "] 100%\n"), std::string::npos);
    // At 100 of 200, half of the 40 cells are filled, and the percentage is padded to three
    // characters.
    EXPECT_NE(text.find("\rcorrecting [" + std::string(20, '#') + std::string(20, ' ') + "]  50%"),
              std::string::npos);
}

TEST(ProgressDisplay, StaysSilentWhenQuietOrWithoutATotal) {
    Captured captured;
    ProgressDisplay quiet(captured.File(), ProgressDisplay::Style::None);
    ReportLikeThePlugin(quiet, 100);
    ProgressDisplay lines(captured.File(), ProgressDisplay::Style::Lines);
    // A total of zero or below writes nothing.
    lines.Report(0, 0);
    lines.Report(5, -1);
    EXPECT_EQ(captured.Text(), "");
}

// A stream whose every write fails, as one to a pipe whose reader has gone: it
// counts the writes tried.
class Refusing {
public:
    Refusing() {
        // Supplies only a write function; no read, seek or close functions are given.
        const cookie_io_functions_t functions{nullptr, &Write, nullptr, nullptr};
        file_ = fopencookie(&tries_, "w", functions);
    }
    ~Refusing() { std::fclose(file_); }
    std::FILE* File() { return file_; }
    int Tries() const { return tries_; }

private:
    static ssize_t Write(void* cookie, const char*, size_t) {
        ++*static_cast<int*>(cookie);
        errno = EPIPE;
        return -1;
    }
    int tries_ = 0;
    std::FILE* file_;
};

TEST(ProgressDisplay, ShowsNothingMoreOnceAWriteFails) {
    for (const ProgressDisplay::Style style :
         {ProgressDisplay::Style::Lines, ProgressDisplay::Style::Bar}) {
        Refusing refusing;
        ASSERT_NE(refusing.File(), nullptr);
        {
            ProgressDisplay display(refusing.File(), style);
            ReportLikeThePlugin(display, 200);
        }
        // Tries counts the writes that reach the failing stream. A count of one means the display
        // attempted nothing after its first failed write.
        EXPECT_EQ(refusing.Tries(), 1);
    }
}

TEST(ProgressDisplay, FilterHostPassesEachReportOnAsItArrives) {
    filterhost::FilterHost host(filterhost::HostImage(4, 4, 1, 8));
    std::vector<std::pair<int32_t, int32_t>> seen;
    host.SetProgressObserver([&](int32_t done, int32_t total) {
        seen.emplace_back(done, total);
        // The host has already logged the call by the time the observer runs.
        EXPECT_EQ(host.ProgressCalls().size(), seen.size());  // logged first
    });
    // Called through the record's function pointer, as the plug-in would call it.
    host.Record()->progressProc(0, 8);
    host.Record()->progressProc(3, 8);
    EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{0, 8}, {3, 8}}));
}

}  // namespace
}  // namespace vexo::hosttool
