// The end of every Windows test program (EndThreadsBeforeExit.cpp), open to its own tests.
#pragma once

#include <chrono>
#include <set>
#include <vector>

namespace vexo::testing {

// The ids of the process's threads but the calling one, as the system lists them now.
std::vector<unsigned long> OtherThreadsOfTheProcess();

// Ends the OpenMP runtime's workers, where the program links the runtime, and waits up to
// `limit` for the other threads of the process to end: those that started in the program
// itself or in a library since unloaded, but for those left alone. Threads of libraries
// still loaded wait there for work, as in a host, and are left alone too. Returns the ids
// of the threads still running then.
std::vector<unsigned long> EndOtherThreads(std::chrono::milliseconds limit,
                                           const std::set<unsigned long>& leftAlone = {});

// For a test that leaves the runtime as it is on purpose: one given up after a fatal error,
// which nothing may enter again, or workers that the runtime keeps asleep for host threads
// that have ended, until the process ends as a host's would. The program's end then neither
// shuts the runtime down nor waits for the threads running now.
void LeaveTheRuntimeAndItsThreadsAsTheyAre();

}  // namespace vexo::testing
