/*
 * Names the kind of an existing non-regular filesystem entry, following links through
 * std::filesystem::status.
 */
#include "tools/filterhost/FileKind.h"

#include <filesystem>

namespace vexo::filterhost {

std::optional<std::string> NonRegularKind(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // An error, a missing target (a dangling link included) or a regular file all give nothing, so
    // a name comes back only for an entry that exists and is something else.
    if (error || !std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) {
        return std::nullopt;
    }
    switch (status.type()) {
        case std::filesystem::file_type::directory:
            return "a folder";
        case std::filesystem::file_type::fifo:
            return "a FIFO";
        case std::filesystem::file_type::character:
            return "a character device";
        case std::filesystem::file_type::block:
            return "a block device";
        case std::filesystem::file_type::socket:
            return "a socket";
        default:
            return "something";
    }
}

}  // namespace vexo::filterhost
