#pragma once

#include <cstdint>

// Readies the OpenMP runtime under the row loops for a run of `threads` threads, on the host's
// thread before the run's first parallel region: how long a worker spins for the next row before
// it sleeps. With the copy of LLVM's runtime that the Windows plug-in carries privately (the
// build says so), the first call also starts that runtime so that another copy in the process (a
// host's, another plug-in's) neither stops it nor is stopped by it; calls from several host
// threads at once are safe. That copy then also runs a region of the run's size ahead, so that
// the worker threads and the memory the run's row regions need are had before a pixel is
// written. False when they could not be had, now or in an earlier run (see
// RunRecoveringRuntimeFatal): the run then writes nothing and fails as out of memory. With a
// runtime the plug-in shares with its host, LLVM's or another, it changes nothing and is true:
// the host's process-wide settings are the host's.
[[nodiscard]] bool PrepareParallelRuntime(int32_t threads);

// Runs `work` on the calling thread and returns true. With the runtime the plug-in carries
// privately, a fatal error of that runtime on this thread (a worker it cannot create, memory it
// cannot get, a check of its own that fails), which would otherwise end the host's process,
// instead takes the thread back out of `work` and returns false. The runtime is then given up
// for the rest of the process, since the failed thread may have held its locks: every later call
// returns false at once without running `work`. A fatal error on one of the runtime's own worker
// threads still ends the process, as nothing on that thread can carry on. `work` is left
// half-done, so nothing in it may need undoing (objects with destructors, locks, allocations).
bool RunRecoveringRuntimeFatal(void (*work)(void*), void* context);

template <typename Work>
bool RunRecoveringRuntimeFatal(Work& work) {
    return RunRecoveringRuntimeFatal([](void* w) { (*static_cast<Work*>(w))(); }, &work);
}

// Watches the pace of a run's rows, on the host's thread after each row's workers have joined.
// When rows crawl, the machine's cores are taken by other programs and workers that spin for the
// next row only keep a late one from its core: they then sleep between rows for the rest of the
// run. Only the runtime the plug-in carries privately is told; a shared one is left alone.
class RowPace {
public:
    RowPace();
    void RowDone();

private:
    uint32_t windowStart_;
    int32_t rowsInWindow_ = 0;
    int32_t crawlingWindows_ = 0;
    bool sleeping_ = false;
};
