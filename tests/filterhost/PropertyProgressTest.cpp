/*
 * Checks the property and progress suites a FilterHost offers, and the call log they share.
 * Property procs read and write the host's stored answers; each call lands in PropertyCalls with
 * its arguments, result and an injected flag, and bad arguments are booked as misuses. The
 * progress proc appends to ProgressReports, and abortProc answers from the fault switch. A single
 * sequence counter runs across all suites, so entries from different logs can be ordered.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tools/filterhost/FilterHost.h"

namespace vexo::filterhost {
namespace {

// A four-character property key used only by these tests.
constexpr OSType kTitle = MakeOSType("titl");

TEST(FilterHostProperties, StoresAnswersAndRecordsEveryCall) {
    FilterHost host(HostImage(4, 4, 1, 8));
    // This stores 99 as the answer for kTitle at index 0.
    host.SetProperty(kTitle, 0, 99);
    const PropertyProcs& procs = *host.Record()->propertyProcs;
    const OSType sig = host.Record()->hostSig;

    EXPECT_EQ(procs.setPropertyProc(sig, propWatchSuspension, 0, 0, nullptr), noErr);
    EXPECT_EQ(host.Property(propWatchSuspension), 0);
    intptr_t value = -1;
    Handle complex = reinterpret_cast<Handle>(&value);
    EXPECT_EQ(procs.getPropertyProc(sig, kTitle, 0, &value, &complex), noErr);
    EXPECT_EQ(value, 99);
    EXPECT_EQ(complex, nullptr);
    // Only index 0 of kTitle was stored, so index 1 is undefined.
    EXPECT_EQ(procs.getPropertyProc(sig, kTitle, 1, &value, nullptr), errPlugInPropertyUndefined);
    // A get with no place for the simple value fails with paramErr.
    EXPECT_EQ(procs.getPropertyProc(sig, kTitle, 0, nullptr, nullptr), paramErr);

    const auto& calls = host.PropertyCalls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].op, PropertyOp::Set);
    EXPECT_EQ(calls[0].signature, kHostSignature);
    EXPECT_EQ(calls[0].key, propWatchSuspension);
    EXPECT_EQ(calls[0].index, 0);
    EXPECT_EQ(calls[0].simpleValue, 0);
    EXPECT_EQ(calls[0].complexValue, nullptr);
    EXPECT_EQ(calls[1].op, PropertyOp::Get);
    // The log keeps the value answered, not the -1 the caller passed in.
    EXPECT_EQ(calls[1].simpleValue, 99);
    EXPECT_EQ(calls[2].result, errPlugInPropertyUndefined);
    // Of the four calls, exactly one is booked as a misuse.
    EXPECT_EQ(host.Misuses().size(), 1u);
}

TEST(FilterHostProperties, FaultFailsTheNthCallOfEitherKind) {
    FilterHost host(HostImage(4, 4, 1, 8));
    // failPropertyAt counts sets and gets together, so the second call overall fails, whatever its
    // kind.
    host.SetFaults({.failPropertyAt = 2, .failureCode = -30900});
    const PropertyProcs& procs = *host.Record()->propertyProcs;
    intptr_t value = 0;
    EXPECT_EQ(procs.setPropertyProc(0, propWatchSuspension, 0, 1, nullptr), noErr);
    EXPECT_EQ(procs.getPropertyProc(0, propWatchSuspension, 0, &value, nullptr), -30900);
    // Only the chosen call fails, so the third call stores its value as usual.
    EXPECT_EQ(procs.setPropertyProc(0, propWatchSuspension, 0, 2, nullptr), noErr);
    // The third call's 2 replaces the first call's 1.
    EXPECT_EQ(host.Property(propWatchSuspension), 2);
    EXPECT_TRUE(host.PropertyCalls()[1].injected);
}

TEST(FilterHostProgress, ReportsAreRecordedInOrder) {
    FilterHost host(HostImage(4, 4, 1, 8));
    const ProgressProc progress = host.Record()->progressProc;
    progress(0, 6);
    progress(3, 6);
    progress(6, 6);
    // A repeated report is kept, not merged.
    progress(6, 6);
    const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 6}, {3, 6}, {6, 6}, {6, 6}};
    EXPECT_EQ(host.ProgressReports(), expected);
    EXPECT_LT(host.ProgressCalls()[0].sequence, host.ProgressCalls()[1].sequence);
    // ClearLogs empties the reports as well as the call logs.
    host.ClearLogs();
    EXPECT_TRUE(host.ProgressReports().empty());
}

TEST(FilterHostProgress, AbortAnswersAsTheFaultSwitchSays) {
    FilterHost host(HostImage(4, 4, 1, 8));
    EXPECT_FALSE(host.Record()->abortProc());
    host.SetFaults({.abortRequested = true});
    EXPECT_TRUE(host.Record()->abortProc());
    // The count includes the call made before the switch was set.
    EXPECT_EQ(host.AbortCalls(), 2);
}

// One sequence runs through every suite, so the order across suites can be checked.
TEST(FilterHostCallLog, SequenceNumbersRunAcrossSuites) {
    FilterHost host(HostImage(4, 4, 1, 8));
    FilterRecord& r = *host.Record();
    r.progressProc(0, 1);
    Handle h = r.handleProcs->newProc(1);
    r.propertyProcs->setPropertyProc(0, propWatchSuspension, 0, 0, nullptr);
    BufferID id = nullptr;
    r.bufferProcs->allocateProc(1, &id);
    // advanceState is logged as a data request, the last of the five suites called here.
    r.advanceState();
    EXPECT_NE(h, nullptr);
    EXPECT_LT(host.ProgressCalls()[0].sequence, host.HandleCalls()[0].sequence);
    EXPECT_LT(host.HandleCalls()[0].sequence, host.PropertyCalls()[0].sequence);
    EXPECT_LT(host.PropertyCalls()[0].sequence, host.BufferCalls()[0].sequence);
    EXPECT_LT(host.BufferCalls()[0].sequence, host.DataRequests()[0].sequence);
}

}  // namespace
}  // namespace vexo::filterhost
