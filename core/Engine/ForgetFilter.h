#pragma once

#include <QString>
#include <QStringList>

namespace halvet {

// Narrows a retention prune to the snapshots of one plan on one computer: restic forgets only
// snapshots made on `host` whose paths include every one of `paths` (the plan's sources).
struct ForgetFilter
{
    QString host;
    QStringList paths;

    bool operator==(const ForgetFilter &) const = default;
};

} // namespace halvet
