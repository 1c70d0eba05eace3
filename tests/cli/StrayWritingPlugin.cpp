// A plug-in that leaves the image as it is, and writes a line to any standard
// descriptor it finds closed at its start call as soon as something opens in that
// number: as a library's message to a closed standard error would, and into
// whatever file took the number. A thread keeps watch until the plug-in unloads.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "host/HostFilterInterface.h"

namespace {

std::atomic<bool> gUnloading{false};
std::thread gWatch;

bool IsOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

void WriteOnceOpen(std::vector<int> closed) {
    while (!closed.empty() && !gUnloading.load()) {
        for (auto fd = closed.begin(); fd != closed.end();) {
            if (IsOpen(*fd)) {
                constexpr char kLine[] = "a stray line from the plug-in\n";
                [[maybe_unused]] const ssize_t written = write(*fd, kLine, sizeof kLine - 1);
                fd = closed.erase(fd);
            } else {
                ++fd;
            }
        }
        std::this_thread::yield();
    }
}

__attribute__((destructor)) void StopWatching() {
    gUnloading.store(true);
    if (gWatch.joinable()) {
        gWatch.join();
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void PluginMain(int16_t selector, void*,
                                                                  intptr_t*, int16_t*) {
    if (selector != filterSelectorStart || gWatch.joinable()) {
        return;
    }
    std::vector<int> closed;
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (!IsOpen(fd)) {
            closed.push_back(fd);
        }
    }
    gWatch = std::thread(&WriteOnceOpen, std::move(closed));
}
