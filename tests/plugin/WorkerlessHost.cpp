// A host process in which the plug-in's runtime cannot create a worker thread: the plug-in's
// import of CreateThread is turned into one that fails as the system's does when no thread
// stack fits in what is left of the address space. The runtime meets that as a fatal error,
// which would end the host's process; WorkerFailureTest starts this host and expects it to
// live on:
//   WorkerlessHost PLUGIN
// Checks that a run fails before any pixel with memFullErr and leaves the image as it was;
// that a second one does the same without asking for a thread; that with thread creation
// given back, the host allocates and starts threads of its own while the plug-in's runtime,
// given up, still asks for none. Prints nothing and exits 0 when all of that holds; says
// what did not and exits 1 otherwise; exits 77 when the plug-in asked for no worker at all
// (a machine of one core), so that there was nothing to fail.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "host/HostFilterInterface.h"
#include "tools/filterhost/FilterHost.h"
#include "tools/filterhost/HostImage.h"
#include "tools/filterhost/PluginLibrary.h"
#include "tools/filterhost/PluginSession.h"

namespace {

using vexo::filterhost::FilterHost;
using vexo::filterhost::HostImage;
using vexo::filterhost::PluginLibrary;
using vexo::filterhost::PluginSession;
using vexo::filterhost::SessionOutcome;

constexpr int kNothingToFail = 77;

// Rows enough that every worker of the run takes part.
constexpr int32_t kSide = 320;
constexpr int kPlanes = 3;

using CreateThreadFunction = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE,
                                             LPVOID, DWORD, LPDWORD);

CreateThreadFunction gSystemCreateThread = nullptr;
std::atomic<bool> gRefuseThreads{true};
std::atomic<int> gThreadsAskedFor{0};

// What the plug-in calls for CreateThread: with threads refused, the system's answer when
// the thread's stack cannot be reserved.
HANDLE WINAPI CreateThreadUnlessRefused(LPSECURITY_ATTRIBUTES security, SIZE_T stackSize,
                                        LPTHREAD_START_ROUTINE start, LPVOID argument, DWORD flags,
                                        LPDWORD id) {
    ++gThreadsAskedFor;
    if (gRefuseThreads.load()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return gSystemCreateThread(security, stackSize, start, argument, flags, id);
}

// One entry of a loaded module's import address table, pointed elsewhere for as long as this
// lives. Throws std::runtime_error when the module imports no such function by name.
class ImportRedirect {
public:
    ImportRedirect(HMODULE module, const char* libraryName, const char* functionName,
                   void* replacement)
        : slot_(FindSlot(module, libraryName, functionName)) {
        original_ = *slot_;
        Write(replacement);
    }
    ~ImportRedirect() { Write(original_); }
    ImportRedirect(const ImportRedirect&) = delete;
    ImportRedirect& operator=(const ImportRedirect&) = delete;

    void* Original() const { return original_; }

private:
    static void** FindSlot(HMODULE module, const char* libraryName, const char* functionName) {
        auto* const base = reinterpret_cast<BYTE*>(module);
        const auto* const dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto* const nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& imports =
            nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        for (auto* library =
                 reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
             imports.VirtualAddress != 0 && library->Name != 0; ++library) {
            if (_stricmp(reinterpret_cast<const char*>(base + library->Name), libraryName) != 0) {
                continue;
            }
            // The names stay in the lookup table; the address table beside it holds what
            // the loader bound them to.
            const auto* name =
                reinterpret_cast<const IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
            auto* bound = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
            for (; name->u1.AddressOfData != 0; ++name, ++bound) {
                if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) {
                    continue;
                }
                const auto* byName =
                    reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), functionName) == 0) {
                    return reinterpret_cast<void**>(&bound->u1.Function);
                }
            }
        }
        throw std::runtime_error(std::string("the plug-in imports no ") + functionName + " from " +
                                 libraryName);
    }

    void Write(void* target) {
        DWORD protection = 0;
        VirtualProtect(slot_, sizeof(*slot_), PAGE_READWRITE, &protection);
        *slot_ = target;
        VirtualProtect(slot_, sizeof(*slot_), protection, &protection);
    }

    void** slot_;
    void* original_ = nullptr;
};

HMODULE ModuleOf(const void* address) {
    HMODULE module = nullptr;
    GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        static_cast<const char*>(address), &module);
    return module;
}

bool gAllHeld = true;

void Fail(const std::string& what) {
    std::fprintf(stderr, "WorkerlessHost: %s\n", what.c_str());
    gAllHeld = false;
}

void Expect(bool holds, const std::string& what) {
    if (!holds) {
        Fail(what);
    }
}

HostImage PatternImage() {
    HostImage image(kSide, kSide, kPlanes, 8);
    image.Fill([](int plane, int32_t x, int32_t y) {
        return (x * 5 + y * 3 + plane * 61 + ((x / 7 + y / 5) % 2) * 90) % 256;
    });
    return image;
}

struct RunSeen {
    SessionOutcome outcome;
    bool askedForData = false;
    bool leftAllocations = false;
    bool imageChanged = false;
};

RunSeen RunOnce(PluginLibrary& plugin) {
    const HostImage original = PatternImage();
    FilterHost host(original);
    PluginSession session(host, plugin.Entry());
    RunSeen seen;
    seen.outcome = session.Run();
    seen.askedForData = !host.DataRequests().empty();
    seen.leftAllocations = !host.LiveBuffers().empty() || !host.LiveHandles().empty();
    seen.imageChanged = !(host.Image() == original);
    return seen;
}

// A run must fail at its start, before a pixel, and leave the image as it was.
void ExpectFailedUntouched(const RunSeen& seen, const std::string& run) {
    Expect(seen.outcome.result == memFullErr,
           run + ": the run returned " + std::to_string(seen.outcome.result) + ", not memFullErr");
    Expect(
        seen.outcome.failedSelector == filterSelectorStart,
        run + ": selector " + std::to_string(seen.outcome.failedSelector) + " failed, not start");
    Expect(!seen.askedForData, run + ": the plug-in asked for image data");
    Expect(!seen.leftAllocations, run + ": the plug-in left host buffers or handles");
    Expect(!seen.imageChanged, run + ": the image changed");
}

// With the plug-in's threads given back, the process is as it was: memory to be had,
// threads to be started.
void ExpectHostUnharmed() {
    constexpr size_t kBytes = size_t{256} << 20;
    const std::unique_ptr<char[]> block(new (std::nothrow) char[kBytes]);
    Expect(block != nullptr, "the host cannot allocate 256 MiB");
    if (block != nullptr) {
        std::memset(block.get(), 1, kBytes);
    }
    bool ran = false;
    std::thread([&] { ran = true; }).join();
    Expect(ran, "a thread of the host's did not run");
}

bool RunAll(PluginLibrary& plugin) {
    ImportRedirect redirect(ModuleOf(reinterpret_cast<const void*>(plugin.Entry())), "kernel32.dll",
                            "CreateThread", reinterpret_cast<void*>(&CreateThreadUnlessRefused));
    gSystemCreateThread = reinterpret_cast<CreateThreadFunction>(redirect.Original());

    const RunSeen first = RunOnce(plugin);
    const int askedInFirstRun = gThreadsAskedFor.load();
    if (askedInFirstRun == 0) {
        // One thread for the run; any other end is a fault of its own.
        Expect(first.outcome.result == noErr,
               "a run that asked for no thread returned " + std::to_string(first.outcome.result));
        return false;
    }
    ExpectFailedUntouched(first, "first run");
    ExpectFailedUntouched(RunOnce(plugin), "second run");
    Expect(gThreadsAskedFor.load() == askedInFirstRun, "the second run asked for a thread");

    gRefuseThreads.store(false);
    ExpectHostUnharmed();
    ExpectFailedUntouched(RunOnce(plugin), "run with threads given back");
    Expect(gThreadsAskedFor.load() == askedInFirstRun,
           "the runtime, given up, asked for a thread again");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        Fail("usage: WorkerlessHost PLUGIN");
        return 2;
    }
    try {
        PluginLibrary plugin(argv[1]);
        if (!RunAll(plugin)) {
            return gAllHeld ? kNothingToFail : 1;
        }
    } catch (const std::exception& e) {
        Fail(e.what());
        return 2;
    }
    return gAllHeld ? 0 : 1;
}
