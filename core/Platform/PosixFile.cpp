/*
 * Sends every open through one openat(2) loop; a plain open is the same call with the working
 * folder as its base.
 */
#include "PosixFile.h"

#include <cerrno>
#include <fcntl.h>

namespace halvet {

int PosixFile::open(const char *path, int flags, mode_t mode)
{
    return openAt(AT_FDCWD, path, flags, mode);
}

int PosixFile::openAt(int folderFd, const char *name, int flags, mode_t mode)
{
    int fd;
    do {
        fd = ::openat(folderFd, name, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace halvet
