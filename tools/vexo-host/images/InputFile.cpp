/*
 * Opens the input once, classifies it with fstat and reads its first kLeadingBytes. Each failure
 * throws ToolError(kExitBadInput) with the system's reason or a plain one.
 */
#include "tools/vexo-host/images/InputFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "tools/vexo-host/ToolError.h"

namespace vexo::hosttool {
namespace {

[[noreturn]] void CannotRead(const std::string& path, const std::string& reason) {
    throw ToolError(kExitBadInput, "cannot read " + path + ": " + reason);
}

}  // namespace

InputFile::InputFile(std::string path) : path_(std::move(path)) {
    // The "e" in the mode is glibc's close-on-exec flag.
    file_.reset(std::fopen(path_.c_str(), "rbe"));
    if (!file_) {
        CannotRead(path_, std::strerror(errno));
    }
    struct stat info {};
    if (fstat(fileno(file_.get()), &info) != 0) {
        CannotRead(path_, std::strerror(errno));
    }
    // fopen for reading can succeed on a folder, so it is refused here with a plain message.
    if (S_ISDIR(info.st_mode)) {
        CannotRead(path_, "it is a folder");
    }
    if (S_ISREG(info.st_mode)) {
        // Only regular files get a length; a pipe, FIFO or device leaves it empty.
        regularLength_ = static_cast<uint64_t>(info.st_size);
    }
    const size_t read = std::fread(leading_.data(), 1, leading_.size(), file_.get());
    // A read error carries errno, while a clean short read falls to the too-short message below.
    if (std::ferror(file_.get())) {
        CannotRead(path_, std::strerror(errno));
    }
    if (read < leading_.size()) {
        throw ToolError(kExitBadInput, path_ + " is too short to be an image file");
    }
}

}  // namespace vexo::hosttool
