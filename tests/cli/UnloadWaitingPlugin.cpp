// A plug-in that leaves the image as it is and, as it unloads, says so on
// standard error and waits, as the real one waits for its workers: a test may
// then signal the tool once its output is in place. It gives up after a minute,
// so that a test that never signals does not hang.
#include <unistd.h>

#include <cstdint>

#include "host/HostFilterInterface.h"

namespace {

__attribute__((destructor)) void WaitAsItUnloads() {
    constexpr char kWaiting[] = "waiting as it unloads\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kWaiting, sizeof kWaiting - 1);
    for (int tenth = 0; tenth < 600; ++tenth) {
        usleep(100'000);
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void PluginMain(int16_t, void*, intptr_t*,
                                                                  int16_t*) {}
