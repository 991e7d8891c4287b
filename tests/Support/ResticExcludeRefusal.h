#pragma once

#include <QStringList>

namespace halvet::test {

// What restic itself says of "--exclude" patterns: a backup of a small folder into a copy of the
// repository template with all of them at once. restic checks every pattern before it reads
// anything and names each one it refuses. Throws std::runtime_error when restic is not there or
// the backup fails for another reason.
class ResticExcludeRefusal
{
public:
    // The patterns restic refuses, in the order given (none when it backs up with all of them).
    static QStringList refusedOf(const QStringList &patterns);
};

} // namespace halvet::test
