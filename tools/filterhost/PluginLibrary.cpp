/*
 * Loads a plug-in library through the platform's dynamic loader, after refusing any path that is
 * not a regular file, and finds exported symbols by name. The property list comes from the
 * library's resources where the platform has them. Otherwise it comes from reader_, which by
 * default reads the .pipl file beside the library.
 */
#include "tools/filterhost/PluginLibrary.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/DynamicLibrary.h"
#include "tools/filterhost/FileKind.h"

namespace vexo::filterhost {
namespace {

// Gives nullopt when the file is not regular or cannot be opened, and otherwise its whole
// contents. An empty file gives an empty vector, not nullopt.
std::optional<std::vector<uint8_t>> ReadFileBeside(const std::string& libraryPath) {
    const std::string path = PluginLibrary::PropertyListFileBeside(libraryPath);
    // Opening a FIFO would wait for a writer.
    if (NonRegularKind(path)) {
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file),
                                std::istreambuf_iterator<char>());
}

}  // namespace

PluginLibrary::PluginLibrary(const std::string& path) : path_(path), reader_(&ReadFileBeside) {
    // A library is a file. The system's loader, opening a FIFO, would wait for a
    // writer for ever, before any word to the user.
    if (const std::optional<std::string> kind = NonRegularKind(path)) {
        throw std::runtime_error("it is " + *kind + ", not a regular file");
    }
    std::string error;
    library_ = platform::DynamicLibrary::Open(path, &error);
    if (!library_) {
        throw std::runtime_error(error);
    }
}

PluginLibrary::~PluginLibrary() = default;

void* PluginLibrary::Symbol(const char* name) const {
    return library_->Symbol(name);
}

PluginEntry PluginLibrary::Entry(const char* name) const {
    return reinterpret_cast<PluginEntry>(library_->Symbol(name));
}

std::optional<std::vector<uint8_t>> PluginLibrary::PropertyList() const {
    if (platform::DynamicLibrary::HasResources()) {
        return library_->Resource(kPropertyListType, kPropertyListId);
    }
    // A reader set to an empty function gives nullopt.
    return reader_ ? reader_(path_) : std::nullopt;
}

// Only a dot after the last slash or backslash counts as an extension. "plugins/Vexo.so" gives
// "plugins/Vexo.pipl", while "dir.d/Vexo" gives "dir.d/Vexo.pipl".
std::string PluginLibrary::PropertyListFileBeside(const std::string& libraryPath) {
    const size_t slash = libraryPath.find_last_of("/\\");
    const size_t dot = libraryPath.find_last_of('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? libraryPath.substr(0, dot) : libraryPath) + ".pipl";
}

}  // namespace vexo::filterhost
