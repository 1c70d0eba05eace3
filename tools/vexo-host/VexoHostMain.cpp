// vexo-host: runs the built plug-in on image files, playing the host's part.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <span>

#include "tools/vexo-host/CommandLine.h"
#include "tools/vexo-host/Commands.h"
#include "tools/vexo-host/RemovalOnSignal.h"
#include "tools/vexo-host/RuntimeSettings.h"
#include "tools/vexo-host/StandardDescriptors.h"
#include "tools/vexo-host/StandardOutput.h"
#include "tools/vexo-host/ToolError.h"

namespace {

std::string ExecutablePath(const char* argv0) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(argv0) : self.string();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vexo::hosttool;
    // Before any file of ours is opened, so that none takes a standard stream's number.
    if (!FillClosedStandardDescriptors()) {
        std::cerr << "vexo-host: cannot open /dev/null in place of a closed standard stream: "
                  << std::strerror(errno) << std::endl;
        return kExitFailure;
    }
    // At once, so that even a message to a closed standard error ends nothing.
    InstallRemovalOnSignal();
    // Before anything loads the plug-in, and with it the runtime that reads these settings.
    ChooseRuntimeWaiting();
    const std::span<const char* const> args(argv, static_cast<size_t>(argc));
    const CommandLine command = ParseCommandLine(args, std::cout, std::cerr);
    const auto pluginOr = [&](const std::string& named) {
        return named.empty() ? DefaultPluginPath(ExecutablePath(argv[0])) : named;
    };
    int exitCode = command.exitCode;
    switch (command.action) {
        case CommandLine::Action::Correct:
            exitCode = RunCorrectCommand(command.correct, pluginOr(command.correct.plugin));
            break;
        case CommandLine::Action::Info:
            exitCode = RunInfoCommand(pluginOr(command.info.plugin));
            break;
        case CommandLine::Action::Exit:
            break;
    }
    return CheckStandardOutput(exitCode);
}
