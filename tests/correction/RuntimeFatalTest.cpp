#include <gtest/gtest.h>

#include <omp.h>

#include <cstdint>
#include <thread>

#include "correction/PlaneDrivers.h"
#include "tests/correction/InMemoryHost.h"
#include "tests/correction/StubbedServices.h"
#include "tests/program-end/EndThreadsBeforeExit.h"

// A fatal error of the runtime the Windows plug-in carries privately, which would end the host's
// process, fails the run instead, and every later run at once. The runtime is given up for the
// rest of the process after that: each test needs a process of its own, as CTest runs them.
namespace {

#if defined(VEXO_PRIVATE_OPENMP_RUNTIME)

using vexo::testing::HostCall;
using vexo::testing::InMemoryHost;
using vexo::testing::StubbedServices;

constexpr int32_t kThreads = 4;
constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 40;
constexpr int32_t kPlanes = 3;

CAResult InitAndProcess(InMemoryHost& host) {
    host.Init(2);
    CARect inRect(host.Width(), host.Height());
    CARect outRect(host.Width(), host.Height());
    return host.Process(inRect, outRect, CAProcessWholeImage);
}

// A run after the runtime was given up writes nothing, asks the host for nothing and returns,
// on the host thread that failed and on any other.
void ExpectLaterRunsFailAtOnce() {
    // Given up, the runtime may not even be shut down; its workers sleep until the process ends.
    vexo::testing::LeaveTheRuntimeAndItsThreadsAsTheyAre();
    for (const bool otherThread : {false, true}) {
        SCOPED_TRACE(otherThread ? "on another thread" : "on the same thread");
        InMemoryHost host(kWidth, kHeight, kPlanes, 8);
        CAResult result = CAResultOk;
        auto run = [&] { result = InitAndProcess(host); };
        if (otherThread) {
            std::thread(run).join();
        } else {
            run();
        }
        EXPECT_EQ(result, CAResultOutOfMemory);
        EXPECT_TRUE(host.CallsOf(HostCall::Kind::DataRequest).empty());
        for (int32_t plane = 0; plane < kPlanes; ++plane) {
            EXPECT_TRUE(host.OutputUntouched(plane)) << "plane " << plane;
        }
    }
}

// No worker can be created: every thread's stack asks for more address space than the
// process has. The run fails before it asks for a plane.
TEST(RuntimeFatal, AWorkerThatCannotBeCreatedFailsTheRunBeforeAnyPixel) {
    StubbedServices services(kThreads);
    kmp_set_stacksize_s(size_t{1} << 46);  // 64 TiB, taken only before the first region
    InMemoryHost host(kWidth, kHeight, kPlanes, 8);
    EXPECT_EQ(InitAndProcess(host), CAResultOutOfMemory);
    EXPECT_TRUE(host.CallsOf(HostCall::Kind::DataRequest).empty());
    EXPECT_TRUE(host.CallsOf(HostCall::Kind::Progress).empty());
    for (int32_t plane = 0; plane < kPlanes; ++plane) {
        EXPECT_TRUE(host.OutputUntouched(plane)) << "plane " << plane;
    }
    ExpectLaterRunsFailAtOnce();
}

constexpr int32_t kFailingRow = 5;

extern "C" void __kmpc_error(void* location, int severity, const char* message);

// The runtime's own report of an error it cannot go on from, in the middle of the run.
void FailAtOneRow(int32_t y, int32_t, int32_t) {
    if (y == kFailingRow) {
        constexpr int kFatal = 2;
        __kmpc_error(nullptr, kFatal, "the runtime cannot go on");
    }
}

// Rows already written stay written; the run ends there, and the host's process goes on. On
// one thread: inside a row's region the workers work on the host thread's frame, which a fatal
// error there would take from under them; the row body calls nothing of the runtime that can
// fail, so the runtime's failures come between the rows' regions.
TEST(RuntimeFatal, AFatalErrorInTheMiddleOfARunEndsTheRunThere) {
    StubbedServices services(1);
    gRowRegionObserver = FailAtOneRow;
    InMemoryHost host(kWidth, kHeight, kPlanes, 8);
    EXPECT_EQ(InitAndProcess(host), CAResultOutOfMemory);
    gRowRegionObserver = nullptr;
    EXPECT_EQ(host.CallsOf(HostCall::Kind::DataRequest).size(), 1u);
    EXPECT_EQ(host.CallsOf(HostCall::Kind::Progress).size(), 1u + kFailingRow);
    EXPECT_FALSE(host.OutputUntouched(0));
    for (int32_t y = kFailingRow; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            ASSERT_EQ(host.OutputAt(0, x, y), InMemoryHost::kUnwrittenByte) << x << ", " << y;
        }
    }
    ExpectLaterRunsFailAtOnce();
}

#endif

}  // namespace
