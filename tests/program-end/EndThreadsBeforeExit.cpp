// Part of every Windows test program: once its tests are over, the program ends the
// threads it has started and waits for every other thread of the process to end.
//
// The OpenMP runtime linked into a program shuts its workers down only at exit(), and
// stops waiting for them as soon as each has said it is leaving, before its thread has
// ended; a plug-in that a test has unloaded leaves its workers on their way out in the
// same way. A process that ends with threads still on their way out now and then
// crashes inside Wine's own teardown, after the program has printed its result. So the
// runtime is shut down here (where the program links it), and the wait covers the
// threads of unloaded plug-ins as well. A thread that outlives the wait fails the
// program: something it started is still running.

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <set>
#include <vector>

#ifdef VEXO_PRIVATE_OPENMP_RUNTIME
#include <omp.h>
#endif

namespace {

constexpr ULONGLONG kWaitLimitMs = 10000;

// The process's threads but the calling one, as the system lists them now.
std::vector<DWORD> OtherThreadsOfTheProcess() {
    std::vector<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return ids;
    }
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL listed = Thread32First(snapshot, &entry); listed;
         listed = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId() &&
            entry.th32ThreadID != GetCurrentThreadId()) {
            ids.push_back(entry.th32ThreadID);
        }
    }
    CloseHandle(snapshot);
    return ids;
}

// Waits until every other thread has ended, or the deadline has passed; returns the
// threads still running then. A thread that has ended may stay listed while anyone holds
// a handle to it, so the list alone does not tell.
std::vector<DWORD> WaitForOtherThreads(ULONGLONG deadline) {
    std::set<DWORD> ended;
    std::vector<DWORD> running;
    do {
        running.clear();
        for (DWORD id : OtherThreadsOfTheProcess()) {
            if (ended.count(id) != 0) {
                continue;
            }
            HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, id);
            if (thread == nullptr) {
                continue;  // gone since the list was taken
            }
            const ULONGLONG now = GetTickCount64();
            const DWORD waited =
                WaitForSingleObject(thread, now < deadline ? DWORD(deadline - now) : 0);
            CloseHandle(thread);
            if (waited == WAIT_OBJECT_0) {
                ended.insert(id);
            } else {
                running.push_back(id);
            }
        }
    } while (!running.empty() && GetTickCount64() < deadline);
    return running;
}

class EndThreadsBeforeExit : public ::testing::Environment {
public:
    void TearDown() override {
#ifdef VEXO_PRIVATE_OPENMP_RUNTIME
        // Ends the workers, and fails harmlessly where the runtime never started.
        omp_pause_resource_all(omp_pause_hard);
#endif
        const std::vector<DWORD> running = WaitForOtherThreads(GetTickCount64() + kWaitLimitMs);
        if (!running.empty()) {
            std::string ids;
            for (DWORD id : running) {
                ids += " " + std::to_string(id);
            }
            ADD_FAILURE() << running.size() << " other thread(s) still running "
                          << kWaitLimitMs / 1000 << " s after the tests ended:" << ids;
        }
    }
};

[[maybe_unused]] const auto* const registered =
    ::testing::AddGlobalTestEnvironment(new EndThreadsBeforeExit);

}  // namespace
