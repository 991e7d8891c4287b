/*
 * Works out how many bytes a child's arguments and environment may take and how many given ones do
 * take, both counted the same way so that they can be compared. The argument and environment
 * totals must be added before comparing with maxCommandLineBytes().
 */
#include "CommandLineLimit.h"

#include <algorithm>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

extern char **environ;

namespace halvet {

qsizetype CommandLineLimit::maxArgumentBytes()
{
    static const qsizetype limit = [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        // With 4096-byte pages: 32 * 4096 - 1 = 131071.
        return qsizetype(32) * (page > 0 ? page : 4096) - 1;
    }();
    return limit;
}

qsizetype CommandLineLimit::argumentBytes(const QString &argument)
{
    return argument.toUtf8().size();
}

qsizetype CommandLineLimit::maxCommandLineBytes()
{
    // As the kernel reckons it when a program starts (fs/exec.c).
    const qsizetype floor = maxArgumentBytes() + 1;
    const qsizetype ceiling = qsizetype(6) * 1024 * 1024;
    rlimit stack{};
    if (::getrlimit(RLIMIT_STACK, &stack) != 0 || stack.rlim_cur == RLIM_INFINITY)
        return ceiling;
    // An 8 MiB stack limit gives 2 MiB; 64 MiB would give 16 and is cut to 6 MiB.
    return std::max(floor, std::min(ceiling, qsizetype(stack.rlim_cur / 4)));
}

qsizetype CommandLineLimit::commandLineBytes(const QStringList &arguments)
{
    qsizetype bytes = 0;
    // With 8-byte pointers, "ab" takes 2 + 1 + 8 = 11 bytes.
    for (const QString &argument : arguments)
        bytes += argumentBytes(argument) + 1 + qsizetype(sizeof(char *));
    return bytes;
}

qsizetype CommandLineLimit::environmentBytes()
{
    qsizetype bytes = 0;
    for (char **entry = environ; entry && *entry; ++entry)
        bytes += qsizetype(std::strlen(*entry)) + 1 + qsizetype(sizeof(char *));
    return bytes;
}

} // namespace halvet
