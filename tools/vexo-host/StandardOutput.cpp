#include "tools/vexo-host/StandardOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "tools/vexo-host/ToolError.h"

namespace vexo::hosttool {

int CheckStandardOutput(int exitCode) {
    // std::cout writes through stdout's buffer: the rest of it goes out here.
    errno = 0;
    const bool flushFailed = std::fflush(stdout) != 0;
    const int reason = errno;
    if (!flushFailed && !std::ferror(stdout) && std::cout.good()) {
        return exitCode;
    }
    // The reason of a write that failed earlier is gone by now.
    const std::string why =
        flushFailed && reason != 0 ? std::string(": ") + std::strerror(reason) : std::string();
    std::cerr << "vexo-host: cannot write standard output" << why << std::endl;
    return exitCode == kExitOk ? kExitFailure : exitCode;
}

}  // namespace vexo::hosttool
