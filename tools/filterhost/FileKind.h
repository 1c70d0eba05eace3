#pragma once

#include <optional>
#include <string>

namespace vexo::filterhost {

// What path names, through any links, when it is there and is no regular file:
// "a folder", "a FIFO", "a character device", "a block device", "a socket" or
// "something". Nothing for a regular file, or for a path that names nothing.
std::optional<std::string> NonRegularKind(const std::string& path);

}  // namespace vexo::filterhost
