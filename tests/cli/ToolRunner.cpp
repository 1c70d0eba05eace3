/*
 * Starts the built tool in a forked child whose standard output and error go to files in the
 * object's own temporary folder, then reaps it and reads those files back. The constructor builds
 * argv and envp before fork. The child, in StartInChild, sets up its streams, closes descriptors,
 * changes folder, resets signals, applies limits and drops to another user last, then execs; any
 * failure there exits with kCannotStart, which Collect turns into an exception. A process never
 * reaped by Wait or WaitAtMost is killed and reaped by the destructor. ReachableByOtherUsers makes
 * one set of copies per process for runs as another user.
 */
#include "tests/cli/ToolRunner.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "tools/filterhost/PluginLibrary.h"

extern char** environ;

namespace vexo::hosttool::testing {
namespace {

// The child's exit code when it could not become the tool; vexo-host never uses it.
constexpr int kCannotStart = 127;

// A file that cannot be opened reads as an empty string.
std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Soft and hard limits get the same value, so the tool cannot raise its limit back.
void SetLimit(int resource, uint64_t value) {
    const rlimit limit{value, value};
    if (setrlimit(resource, &limit) != 0) {
        _exit(kCannotStart);
    }
}

// In the forked child, where only async-signal-safe calls belong.
[[noreturn]] void StartInChild(char* const* argv, char* const* envp, const char* outPath,
                               const char* errPath, const ToolLaunch& launch) {
    // A file this creates has mode 0600; the descriptor is closed once duplicated onto the target.
    const auto redirect = [](int target, const char* path, int flags) {
        const int fd = open(path, flags, 0600);
        if (fd < 0 || dup2(fd, target) < 0) {
            _exit(kCannotStart);
        }
        close(fd);
    };
    if (launch.standardInput) {
        if (*launch.standardInput != STDIN_FILENO &&
            dup2(*launch.standardInput, STDIN_FILENO) < 0) {
            _exit(kCannotStart);
        }
    } else {
        redirect(STDIN_FILENO, "/dev/null", O_RDONLY);
    }
    redirect(STDOUT_FILENO, launch.standardOutput ? launch.standardOutput->c_str() : outPath,
             O_WRONLY | O_CREAT | O_TRUNC);
    // The read end is closed at once, so writes to standard error hit a pipe with no reader;
    // SIGPIPE is back to its default by the time the tool runs unless ignoredSignals names it.
    if (launch.errorReaderGone) {
        int ends[2];
        if (pipe(ends) != 0 || close(ends[0]) != 0 || dup2(ends[1], STDERR_FILENO) < 0) {
            _exit(kCannotStart);
        }
        close(ends[1]);
    } else {
        redirect(STDERR_FILENO, errPath, O_WRONLY | O_CREAT | O_TRUNC);
    }
    // These run after the redirections, so closing 2 undoes the standard error file, as `2>&-`
    // does.
    for (const int fd : launch.closedDescriptors) {
        close(fd);
    }
    // The stream files were opened before this, so a relative path for them resolves against the
    // test's folder.
    if (launch.folder && chdir(launch.folder->c_str()) != 0) {
        _exit(kCannotStart);
    }
    // A tool ended by a signal leaves no core behind in the test's folder.
    SetLimit(RLIMIT_CORE, 0);
    // As from a shell with job control, whatever the test itself was started with.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Calls for SIGKILL, SIGSTOP and unused numbers fail; their results are not checked.
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigaction(signal, &standard, nullptr);
    }
    // Set after the reset so they survive it; execve keeps ignored dispositions.
    for (const int signal : launch.ignoredSignals) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(signal, &ignore, nullptr);
    }
    if (launch.addressSpaceLimit) {
        SetLimit(RLIMIT_AS, *launch.addressSpaceLimit);
    }
    if (launch.fileSizeLimit) {
        SetLimit(RLIMIT_FSIZE, *launch.fileSizeLimit);
    }
    if (launch.processLimit) {
        SetLimit(RLIMIT_NPROC, *launch.processLimit);
    }
    // Order matters: once setuid gives up root, setgroups and setgid would fail.
    if (launch.user &&
        (setgroups(launch.user->otherGroups.size(), launch.user->otherGroups.data()) != 0 ||
         setgid(launch.user->gid) != 0 || setuid(launch.user->uid) != 0)) {
        _exit(kCannotStart);
    }
    // Returns only on failure.
    execve(argv[0], argv, envp);
    _exit(kCannotStart);
}

}  // namespace

ToolProcess::ToolProcess(const std::vector<std::string>& args, const ToolLaunch& launch) {
    const std::string outPath = streams_ / "stdout";
    const std::string errPath = streams_ / "stderr";
    // A run as another user starts the copy that user can reach, not the checkout's build.
    std::vector<std::string> all = {launch.user ? ReachableByOtherUsers().tool : ToolPath()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // The launch's settings first: the first of a name is the one a program reads.
    std::vector<std::string> settings = launch.environment;
    std::vector<char*> envp;
    for (std::string& setting : settings) {
        envp.push_back(setting.data());
    }
    // Appended after the launch's settings, so a name set in both keeps the launch's value.
    for (char** setting = environ; *setting; ++setting) {
        envp.push_back(*setting);
    }
    envp.push_back(nullptr);

    tool_ = all.front();
    pid_ = fork();
    // pid_ stays negative, so the destructor does nothing.
    if (pid_ < 0) {
        throw std::runtime_error("cannot start " + tool_);
    }
    if (pid_ == 0) {
        StartInChild(argv.data(), envp.data(), outPath.c_str(), errPath.c_str(), launch);
    }
}

// pid_ is positive only until Collect runs, so this kills only a tool nobody waited for; waitpid
// reaps it.
ToolProcess::~ToolProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

std::string ToolProcess::ErrSoFar() const {
    return ReadText(streams_ / "stderr");
}

ToolRun ToolProcess::Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    return Collect(status);
}

// Polls every 10 ms; with a 100 ms limit that is about ten checks. On nullopt pid_ is kept, so the
// destructor kills the tool.
std::optional<ToolRun> ToolProcess::WaitAtMost(std::chrono::milliseconds limit) {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (true) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            return Collect(status);
        }
        if (std::chrono::steady_clock::now() >= giveUp) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

ToolRun ToolProcess::Collect(int status) {
    // Cleared first so the destructor cannot signal a reaped pid, even when this throws below.
    pid_ = -1;
    ToolRun run;
    // A tool ended by SIGKILL gives exitCode -1 and signal 9; one that exits 3 gives 3 and 0.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (run.exitCode == kCannotStart) {
        throw std::runtime_error("cannot start " + tool_);
    }
    run.out = ReadText(streams_ / "stdout");
    run.err = ReadText(streams_ / "stderr");
    return run;
}

const char* ToolPath() {
    return VEXO_HOST_TOOL;
}

const ReachableBuild& ReachableByOtherUsers() {
    namespace fs = std::filesystem;
    // Declared before the copies, so it is destroyed after them at program end.
    static const TempFolder folder;
    static const ReachableBuild copies = [] {
        constexpr fs::perms readable = fs::perms::owner_read | fs::perms::owner_write |
                                       fs::perms::group_read | fs::perms::others_read;
        constexpr fs::perms runnable =
            readable | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
        // Mode 0755: every user may enter and read, only the owner may change it.
        fs::permissions(folder.Path(), runnable);
        // Modes of their own: a build made under a umask of 077 keeps its files to its owner.
        const auto copy = [](const fs::path& from, fs::perms mode) {
            const fs::path to = folder.Path() / from.filename();
            // Throws if the target already exists; the statics make this run once per process.
            fs::copy_file(from, to);
            fs::permissions(to, mode);
            return to.string();
        };
        const std::string plugin = VEXO_BUILT_PLUGIN;
        const std::string propertyList = filterhost::PluginLibrary::PropertyListFileBeside(plugin);
        // The property list keeps its file name, so it sits beside the copied plug-in as it did
        // beside the original.
        if (fs::exists(propertyList)) {
            copy(propertyList, readable);
        }
        return ReachableBuild{copy(ToolPath(), runnable), copy(plugin, readable)};
    }();
    return copies;
}

ToolRun RunTool(const std::vector<std::string>& args, const ToolLaunch& launch) {
    // After Wait the destructor has nothing left to kill, even when Collect throws.
    return ToolProcess(args, launch).Wait();
}

}  // namespace vexo::hosttool::testing
