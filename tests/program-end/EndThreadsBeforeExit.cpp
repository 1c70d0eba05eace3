// Part of every Windows test program: once its tests are over, the program ends the
// threads it has started and waits for every other thread of the process to end.
//
// The OpenMP runtime linked into a program shuts its workers down only at exit(), and
// stops waiting for them as soon as each has said it is leaving, before its thread has
// ended; a plug-in that a test has unloaded leaves its workers on their way out in the
// same way. A process that ends with threads still on their way out now and then
// crashes inside Wine's own teardown, after the program has printed its result. So the
// runtime is shut down here (where the program links it), and the wait covers the
// threads of unloaded plug-ins as well. A thread of the program's own that outlives the
// wait fails the program: something it started is still running.

#include "EndThreadsBeforeExit.h"

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#ifdef VEXO_PRIVATE_OPENMP_RUNTIME
#include <omp.h>
#endif

namespace vexo::testing {

namespace {

bool gRuntimeLeftAsItIs = false;
std::set<unsigned long> gThreadsLeftAsTheyAre;

using QueryThread = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);

// Where a thread started: the module whose code it began in (null where that is no longer
// loaded) and the offset in it. False where the system does not tell.
bool StartOf(unsigned long id, HMODULE& module, std::ptrdiff_t& offset) {
    static const auto query = reinterpret_cast<QueryThread>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
    HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, id);
    if (thread == nullptr) {
        return false;
    }
    void* start = nullptr;
    constexpr int kStartAddress = 9;  // ThreadQuerySetWin32StartAddress
    const bool known =
        query != nullptr && query(thread, kStartAddress, &start, sizeof(start), nullptr) == 0;
    CloseHandle(thread);
    if (!known) {
        return false;
    }
    module = nullptr;
    GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        static_cast<const char*>(start), &module);
    offset = static_cast<const char*>(start) - reinterpret_cast<const char*>(module);
    return true;
}

// A thread that started in a library still loaded (a plug-in that a test keeps, or the
// system's own) waits there for work, as it would in a host, and is left alone: what ends
// are the program's own threads and those of libraries since unloaded.
bool StartedInALoadedLibrary(unsigned long id) {
    HMODULE module = nullptr;
    std::ptrdiff_t offset = 0;
    return StartOf(id, module, offset) && module != nullptr && module != GetModuleHandleW(nullptr);
}

// Waits until every other thread that ends (but those left alone) has ended, or the
// deadline has passed; returns the threads still running then. A thread that has ended may stay
// listed while anyone holds a handle to it, so the list alone does not tell.
std::vector<unsigned long> WaitForOtherThreads(ULONGLONG deadline,
                                               const std::set<unsigned long>& leftAlone) {
    std::set<unsigned long> ended = leftAlone;
    std::vector<unsigned long> running;
    do {
        running.clear();
        for (unsigned long id : OtherThreadsOfTheProcess()) {
            if (ended.count(id) != 0) {
                continue;
            }
            if (StartedInALoadedLibrary(id)) {
                ended.insert(id);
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

}  // namespace

std::vector<unsigned long> OtherThreadsOfTheProcess() {
    std::vector<unsigned long> ids;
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

std::vector<unsigned long> EndOtherThreads(std::chrono::milliseconds limit,
                                           const std::set<unsigned long>& leftAlone) {
#ifdef VEXO_PRIVATE_OPENMP_RUNTIME
    // Ends the workers, and fails harmlessly where the runtime never started.
    if (!gRuntimeLeftAsItIs) {
        omp_pause_resource_all(omp_pause_hard);
    }
#endif
    std::set<unsigned long> alone = leftAlone;
    alone.insert(gThreadsLeftAsTheyAre.begin(), gThreadsLeftAsTheyAre.end());
    return WaitForOtherThreads(GetTickCount64() + ULONGLONG(limit.count()), alone);
}

void LeaveTheRuntimeAndItsThreadsAsTheyAre() {
    gRuntimeLeftAsItIs = true;
    const std::vector<unsigned long> threads = OtherThreadsOfTheProcess();
    gThreadsLeftAsTheyAre.insert(threads.begin(), threads.end());
}

namespace {

// Where a thread started, as " (started at FILE+OFFSET)", for the report of a thread that
// did not end: the address alone tells nobody what started it.
std::string StartedIn(unsigned long id) {
    HMODULE module = nullptr;
    std::ptrdiff_t offset = 0;
    char name[MAX_PATH] = "";
    if (!StartOf(id, module, offset) || module == nullptr ||
        GetModuleFileNameA(module, name, sizeof(name)) == 0) {
        return " (started where is not known)";
    }
    char at[32];
    std::snprintf(at, sizeof(at), "+0x%llx", static_cast<unsigned long long>(offset));
    return std::string(" (started at ") + name + at + ")";
}

class EndThreadsBeforeExit : public ::testing::Environment {
public:
    void SetUp() override {
        // GoogleTest watches each thread that uses its per-thread state with a thread of
        // its own, which ends only when the watched thread does: the main thread's watcher
        // is started here, and it stays, with whatever else was there before the tests.
        { SCOPED_TRACE("the tests' start"); }
        const std::vector<unsigned long> threads = OtherThreadsOfTheProcess();
        before_.insert(threads.begin(), threads.end());
    }

    void TearDown() override {
        constexpr std::chrono::seconds kLimit{10};
        std::string ids;
        for (unsigned long id : EndOtherThreads(kLimit, before_)) {
            ids += " " + std::to_string(id) + StartedIn(id);
        }
        if (!ids.empty()) {
            ADD_FAILURE() << "Threads still running " << kLimit.count()
                          << " s after the tests ended:" << ids;
        }
    }

private:
    std::set<unsigned long> before_;
};

[[maybe_unused]] const auto* const registered =
    ::testing::AddGlobalTestEnvironment(new EndThreadsBeforeExit);

}  // namespace

}  // namespace vexo::testing
