/*
 * Runs a child process with its standard output and standard error captured, under a watchdog on
 * its run time. Each stream gets a PipeReader whose inheritable write end is handed to the child.
 * After CreateProcessA, Start closes our copy of that write end and drains the read end on a
 * thread, so reading ends only when the child's copies close. RunChild waits up to the watchdog,
 * kills a child that is still running, then joins both readers through Finish, which requires that
 * Start has run.
 */
#include "tests/plugin/ChildProcess.h"

#include <cstdio>
#include <thread>

namespace vexo::testing {

namespace {

// Reads a pipe to its end on a thread of its own, so that a child that writes much to one
// stream never waits for us while we wait for it.
class PipeReader {
public:
    PipeReader() {
        // Both ends are made inheritable at creation; the read end is then taken back so that the
        // child inherits only the write end.
        SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
        // If CreatePipe fails, readEnd_ stays null and Open reports it.
        if (CreatePipe(&readEnd_, &writeEnd_, &inheritable, 0)) {
            SetHandleInformation(readEnd_, HANDLE_FLAG_INHERIT, 0);
        }
    }
    // Closes the write end first and joins the reader only if Start ran, so a reader that was
    // never started is simply released.
    ~PipeReader() {
        CloseWriteEnd();
        if (reader_.joinable()) {
            reader_.join();
        }
        if (readEnd_ != nullptr) {
            CloseHandle(readEnd_);
        }
    }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    bool Open() const { return readEnd_ != nullptr; }
    HANDLE WriteEnd() const { return writeEnd_; }

    // Once the child holds the write end: from here on, the pipe ends when the child does.
    void Start() {
        CloseWriteEnd();
        reader_ = std::thread([this] {
            char buffer[4096];
            DWORD got = 0;
            // ReadFile fails or reads 0 bytes once every write end is closed, which ends the loop.
            while (ReadFile(readEnd_, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
                text_.append(buffer, got);
            }
        });
    }

    std::string Finish() {
        // Start must have run first: joining a thread that was never started throws.
        reader_.join();
        return text_;
    }

private:
    void CloseWriteEnd() {
        if (writeEnd_ != nullptr) {
            CloseHandle(writeEnd_);
            writeEnd_ = nullptr;
        }
    }

    HANDLE readEnd_ = nullptr;
    HANDLE writeEnd_ = nullptr;
    std::thread reader_;
    std::string text_;
};

}  // namespace

ChildEnd RunChild(std::string commandLine, const char* environment, DWORD watchdogMilliseconds) {
    ChildEnd end;
    PipeReader output;
    PipeReader errors;
    if (!output.Open() || !errors.Open()) {
        end.errors = "CreatePipe failed: " + std::to_string(GetLastError());
        return end;
    }
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output.WriteEnd();
    startup.hStdError = errors.WriteEnd();
    PROCESS_INFORMATION process = {};
    // Handle inheritance (TRUE) passes both write ends to the child. commandLine is taken by value
    // because CreateProcessA may write into the command-line buffer.
    end.started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                 const_cast<char*>(environment), nullptr, &startup, &process);
    if (!end.started) {
        end.errors = "cannot start " + commandLine + ": " + std::to_string(GetLastError());
        return end;
    }
    // Started only now: closing our write ends before the child had inherited them would leave it
    // no handles.
    output.Start();
    errors.Start();
    end.ended = WaitForSingleObject(process.hProcess, watchdogMilliseconds) == WAIT_OBJECT_0;
    if (!end.ended) {
        // A killed child gets exit code 1; the second wait makes sure it has ended before its code
        // is read.
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    GetExitCodeProcess(process.hProcess, &end.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // These joins return once the child's inherited handles are closed.
    end.output = output.Finish();
    end.errors = errors.Finish();
    return end;
}

std::string Describe(const ChildEnd& end) {
    std::string text;
    if (!end.started) {
        text = "the child did not start";
    } else if (!end.ended) {
        text = "the child was still running at the watchdog, and was killed";
    } else {
        char status[64];
        // The same 32-bit status printed both in decimal and in hexadecimal.
        std::snprintf(status, sizeof(status), "the child exited with status %lu (0x%08lX)",
                      static_cast<unsigned long>(end.exitCode),
                      static_cast<unsigned long>(end.exitCode));
        text = status;
    }
    return text + "\n--- its standard output ---\n" + end.output +
           "\n--- its standard error ---\n" + end.errors + "\n--- end ---";
}

}  // namespace vexo::testing
