/*
 * Makes a one-pass FILE readable at any offset. Read asks HoldUpTo to pull the stream forward in
 * 64 KiB steps until the wanted end is held, then copies from held_ at the position Seek last set.
 * HoldUpTo stops at end of file, a read error or a refused allocation and records which one. Read
 * then returns fewer bytes without throwing, and ThrowIfFailed later turns the recorded cause into
 * a ToolError.
 */
#include "tools/vexo-host/images/HeldStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "tools/vexo-host/ToolError.h"

namespace vexo::hosttool {

HeldStream::HeldStream(std::FILE* file, std::span<const uint8_t> start)
    : file_(file), held_(start.begin(), start.end()) {}

size_t HeldStream::Read(void* into, size_t size) noexcept {
    // Saturates at UINT64_MAX, so that a huge Seek plus a large size cannot wrap round to a small
    // end.
    const uint64_t end = position_ > UINT64_MAX - size ? UINT64_MAX : position_ + size;
    HoldUpTo(end);
    // A Seek past all that could be held gives 0 bytes, the same as the stream's end.
    if (position_ >= held_.size()) {
        return 0;
    }
    const size_t count = static_cast<size_t>(std::min<uint64_t>(size, held_.size() - position_));
    std::memcpy(into, held_.data() + position_, count);
    position_ += count;
    return count;
}

std::optional<uint64_t> HeldStream::Length() const noexcept {
    return ended_ ? std::optional<uint64_t>(held_.size()) : std::nullopt;
}

void HeldStream::HoldUpTo(uint64_t end) noexcept {
    // In steps of this much, so that a far offset is reached without one huge
    // allocation ahead of the data that is to fill it.
    constexpr size_t kStep = size_t{1} << 16;
    // Each stop is final: once set, later reads never touch the file again.
    while (held_.size() < end && !ended_ && !outOfMemory_ && readError_ == 0) {
        const size_t before = held_.size();
        try {
            held_.resize(before + kStep);
        } catch (const std::bad_alloc&) {
            outOfMemory_ = true;
            break;
        }
        const size_t read = std::fread(held_.data() + before, 1, kStep, file_);
        // Shrinks back to the bytes fread delivered. With 1000 of 65536 read, held_ grows by only
        // 1000.
        held_.resize(before + read);
        if (read < kStep) {
            if (std::ferror(file_)) {
                // Falls back to EIO when errno was not set, so readError_ is nonzero and the
                // failure is not taken for an end.
                readError_ = errno != 0 ? errno : EIO;
            } else {
                ended_ = true;
            }
        }
    }
}

void HeldStream::ThrowIfFailed(const std::string& path) const {
    // A stream that simply ended throws nothing here, and the caller reports the short data.
    if (outOfMemory_) {
        throw ToolError(kExitOutOfMemory, "not enough memory to read " + path + " (" +
                                              std::to_string(held_.size()) +
                                              " bytes of it held so far)");
    }
    if (readError_ != 0) {
        throw ToolError(kExitBadInput, "cannot read " + path + ": " + std::strerror(readError_));
    }
}

}  // namespace vexo::hosttool
