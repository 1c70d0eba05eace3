#pragma once

#include <windows.h>

#include <string>

// A program started from a test and watched to its end, with what it wrote.
namespace vexo::testing {

struct ChildEnd {
    bool started = false;
    bool ended = false;  // false: still running at the watchdog, and killed
    DWORD exitCode = 0;
    std::string output;  // its standard output
    std::string errors;  // its standard error
};

// Runs commandLine with its standard output and error each into a pipe of ours. environment is
// a block as CreateProcess takes it, or null for this process's own. A child that has not ended
// after watchdogMilliseconds is killed.
ChildEnd RunChild(std::string commandLine, const char* environment, DWORD watchdogMilliseconds);

// How the child ended (its exit status in hexadecimal as well, where a crash shows as a system
// status) and all it wrote, for the message of a failed check: a child that failed once, out of
// many runs, has to explain itself in that run's output.
std::string Describe(const ChildEnd& end);

}  // namespace vexo::testing
