#include "CommandLineLimit.h"

#include <unistd.h>

namespace halvet {

qsizetype CommandLineLimit::maxArgumentBytes()
{
    static const qsizetype limit = [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        return qsizetype(32) * (page > 0 ? page : 4096) - 1;
    }();
    return limit;
}

qsizetype CommandLineLimit::argumentBytes(const QString &argument)
{
    return argument.toUtf8().size();
}

} // namespace halvet
