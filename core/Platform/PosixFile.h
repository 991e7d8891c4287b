#pragma once

#include <sys/types.h>

namespace halvet {

// open(2) and openat(2) as every file of the program is opened: close-on-exec always, and a call
// that a signal interrupts is made again. Both give the descriptor, or -1 with errno set.
class PosixFile
{
public:
    static int open(const char *path, int flags, mode_t mode = 0);
    static int openAt(int folderFd, const char *name, int flags, mode_t mode = 0);
};

} // namespace halvet
