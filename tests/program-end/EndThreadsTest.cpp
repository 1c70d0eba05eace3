// What a Windows test program leaves running as it ends: the workers of its own OpenMP
// runtime and those of a plug-in it has unloaded end before it exits, and a thread that
// does not end is named.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <omp.h>
#include <windows.h>

#include <atomic>
#include <set>
#include <vector>

#include "EndThreadsBeforeExit.h"

namespace {

using vexo::testing::EndOtherThreads;
using vexo::testing::OtherThreadsOfTheProcess;

constexpr std::chrono::seconds kLimit{5};

// The threads there before a test (GoogleTest's own among them), which it leaves alone.
std::set<unsigned long> ThreadsNow() {
    const std::vector<unsigned long> threads = OtherThreadsOfTheProcess();
    return {threads.begin(), threads.end()};
}

int RegionOnFourThreads() {
    std::atomic<int> seen{0};
#pragma omp parallel num_threads(4)
    { seen.fetch_add(1); }
    return seen.load();
}

TEST(EndThreadsBeforeExit, EndsTheWorkersOfTheProgramsRuntime) {
    const std::set<unsigned long> before = ThreadsNow();
    ASSERT_EQ(RegionOnFourThreads(), 4);
    ASSERT_GE(OtherThreadsOfTheProcess().size(), before.size() + 3);
    EXPECT_THAT(EndOtherThreads(kLimit, before), testing::IsEmpty());
}

// A library with a runtime of its own, run and unloaded: its workers are left on their
// way out.
TEST(EndThreadsBeforeExit, WaitsForTheWorkersOfAnUnloadedLibrary) {
    const std::set<unsigned long> before = ThreadsNow();
    HMODULE library = LoadLibraryA(VEXO_FOREIGN_RUNTIME_FILE);
    ASSERT_NE(library, nullptr);
    using Region = int (*)(int);
    const auto region = reinterpret_cast<Region>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "ForeignParallelRegion")));
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region(4), 4);
    ASSERT_TRUE(FreeLibrary(library));
    EXPECT_THAT(EndOtherThreads(kLimit, before), testing::IsEmpty());
}

TEST(EndThreadsBeforeExit, NamesAThreadThatDoesNotEnd) {
    const std::set<unsigned long> before = ThreadsNow();
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(release, nullptr);
    DWORD id = 0;
    HANDLE thread = CreateThread(
        nullptr, 0, [](void* event) -> DWORD { return WaitForSingleObject(event, INFINITE); },
        release, 0, &id);
    ASSERT_NE(thread, nullptr);
    const std::vector<unsigned long> running =
        EndOtherThreads(std::chrono::milliseconds(200), before);
    SetEvent(release);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(release);
    EXPECT_THAT(running, testing::ElementsAre(id));
}

}  // namespace
