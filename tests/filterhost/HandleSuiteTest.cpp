/*
 * Checks the handle suite a FilterHost offers through its record. Each test takes the procs from
 * Record()->handleProcs and calls them as a plug-in would. It then reads what the host kept:
 * LiveHandles and HandleInfo for current state, HandleCalls for the ordered call log, Misuses for
 * calls on unknown handles. Every test builds its own 4×4 single-plane 8-bit host, so no books are
 * shared. The fault test sets HostFaults before the first proc call, so the 1-based counters start
 * with that call.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tools/filterhost/FilterHost.h"

namespace vexo::filterhost {
namespace {

TEST(FilterHostHandles, KeepsBookOfEveryHandleAndCall) {
    FilterHost host(HostImage(4, 4, 1, 8));
    const HandleProcs& procs = *host.Record()->handleProcs;
    Handle h = procs.newProc(16);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(*h, nullptr);
    EXPECT_EQ(host.LiveHandles().size(), 1u);
    EXPECT_EQ(procs.getSizeProc(h), 16);

    Ptr block = procs.lockProc(h, true);
    EXPECT_EQ(block, *h);
    EXPECT_EQ(host.HandleInfo(h)->lockCount, 1);
    // A fresh block is filled with kUnsetByte, so a plug-in that reads before it writes gets a
    // value the test can recognise.
    EXPECT_EQ(static_cast<std::byte>(block[15]), kUnsetByte);
    std::memcpy(block, "0123456789abcdef", 16);
    procs.unlockProc(h);
    procs.unlockProc(h);
    EXPECT_EQ(host.HandleInfo(h)->lockCount, 0);

    procs.disposeProc(h);
    EXPECT_TRUE(host.LiveHandles().empty());
    // HandleInfo answers an empty optional once a handle is disposed, rather than stale data.
    EXPECT_FALSE(host.HandleInfo(h).has_value());
    EXPECT_TRUE(host.Misuses().empty());

    const auto& calls = host.HandleCalls();
    const HandleOp ops[] = {HandleOp::New,    HandleOp::GetSize, HandleOp::Lock,
                            HandleOp::Unlock, HandleOp::Unlock,  HandleOp::Dispose};
    // Each of the six proc calls above is logged once, in call order, with the handle and success.
    ASSERT_EQ(calls.size(), std::size(ops));
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].op, ops[i]);
        EXPECT_EQ(calls[i].handle, h);
        EXPECT_TRUE(calls[i].succeeded);
    }
    EXPECT_EQ(calls[0].size, 16);
    EXPECT_TRUE(calls[2].moveHigh);
}

// A resized block moves, as on any host: only a plug-in that locks keeps an address.
TEST(FilterHostHandles, ResizingKeepsTheContentsMovesTheBlockAndNeedsItUnlocked) {
    FilterHost host(HostImage(4, 4, 1, 8));
    const HandleProcs& procs = *host.Record()->handleProcs;
    Handle h = procs.newProc(4);
    std::memcpy(*h, "abcd", 4);
    const char* before = *h;
    ASSERT_EQ(procs.setSizeProc(h, 8), noErr);
    // Growing from 4 to 8 bytes gives a new address. Only the first 4 bytes carry over; bytes 4 to
    // 7 read as kUnsetByte.
    EXPECT_NE(*h, before);
    EXPECT_EQ(std::memcmp(*h, "abcd", 4), 0);
    EXPECT_EQ(static_cast<std::byte>((*h)[7]), kUnsetByte);
    EXPECT_EQ(procs.getSizeProc(h), 8);
    ASSERT_EQ(procs.setSizeProc(h, 2), noErr);
    EXPECT_EQ(std::memcmp(*h, "ab", 2), 0);

    procs.lockProc(h, true);
    // A locked block may not move, so growing it fails with memFullErr and the size stays 2.
    EXPECT_EQ(procs.setSizeProc(h, 100), memFullErr);
    EXPECT_EQ(procs.getSizeProc(h), 2);
    EXPECT_EQ(procs.setSizeProc(h, -1), paramErr);
}

TEST(FilterHostHandles, UnknownHandlesAreReportedNotFollowed) {
    FilterHost host(HostImage(4, 4, 1, 8));
    const HandleProcs& procs = *host.Record()->handleProcs;
    Handle h = procs.newProc(4);
    procs.disposeProc(h);
    EXPECT_EQ(procs.lockProc(h, true), nullptr);
    procs.unlockProc(h);
    EXPECT_EQ(procs.getSizeProc(h), 0);
    EXPECT_EQ(procs.setSizeProc(h, 8), paramErr);
    procs.disposeProc(h);
    procs.disposeProc(nullptr);
    EXPECT_EQ(host.Misuses().size(), 6u);
    EXPECT_EQ(procs.newProc(-1), nullptr);
}

// Each counter is 1-based and a zero in a Case means nothing of that kind fails. Only the nth call
// of the chosen kind fails, and it is marked injected.
TEST(FilterHostHandles, FaultsFailExactlyTheNthCreationLockOrResize) {
    struct Case {
        const char* name;
        HostFaults faults;
        int failedCreation, failedLock, failedResize;
    };
    const Case cases[] = {
        {"first creation", {.failHandleCreationAt = 1}, 1, 0, 0},
        {"second creation", {.failHandleCreationAt = 2}, 2, 0, 0},
        {"second lock", {.failHandleLockAt = 2}, 0, 2, 0},
        {"third resize", {.failHandleResizeAt = 3, .failureCode = -4}, 0, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilterHost host(HostImage(4, 4, 1, 8));
        host.SetFaults(c.faults);
        const HandleProcs& procs = *host.Record()->handleProcs;
        int live = 0;
        int locks = 0;
        // Each round creates a handle, grows it to 8, locks it and unlocks it. A failed creation
        // skips the rest of its round.
        for (int n = 1; n <= 3; ++n) {
            Handle h = procs.newProc(4);
            if (n == c.failedCreation) {
                EXPECT_EQ(h, nullptr);
                EXPECT_TRUE(host.HandleCalls().back().injected);
                continue;
            }
            ASSERT_NE(h, nullptr);
            ++live;
            const OSErr resized = procs.setSizeProc(h, 8);
            // Only the chosen resize returns failureCode; -4 in the third-resize case, noErr
            // everywhere else.
            EXPECT_EQ(resized, n == c.failedResize ? c.faults.failureCode : OSErr{noErr});
            const Ptr block = procs.lockProc(h, true);
            // locks counts only the locks actually tried. In the second-creation case round 2 has
            // no lock, so round 3 makes lock 2.
            EXPECT_EQ(block == nullptr, ++locks == c.failedLock) << "lock " << locks;
            procs.unlockProc(h);
        }
        // Handles are never disposed here, so live equals the creations that succeeded. A failed
        // lock or resize keeps its handle; the first-creation case ends with 2.
        EXPECT_EQ(host.LiveHandles().size(), static_cast<size_t>(live));
    }
}

}  // namespace
}  // namespace vexo::filterhost
