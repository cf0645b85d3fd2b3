#include "platform/files.h"

#ifndef _WIN32
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace tavrel::platform {

std::string sync_to_disk(int fd) {
#ifdef _WIN32
    (void)fd;
    return {};
#else
    if (fd < 0)
        return "the file is not open";
    int r = 0;
    do
        r = ::fsync(fd);
    while (r != 0 && errno == EINTR);
    // A file system that cannot sync at all has lost nothing.
    if (r == 0 || errno == EINVAL || errno == ENOTSUP)
        return {};
    return std::strerror(errno);
#endif
}

}  // namespace tavrel::platform
