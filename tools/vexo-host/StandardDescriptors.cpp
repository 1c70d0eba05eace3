#include "tools/vexo-host/StandardDescriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vexo::hosttool {

bool FillClosedStandardDescriptors() {
    // In order, so that every number below the one filled is taken and open()
    // gives the lowest free one: the one filled.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != fd) {
            if (opened >= 0) {
                close(opened);
                errno = EBADF;
            }
            return false;
        }
    }
    return true;
}

}  // namespace vexo::hosttool
