#pragma once

#include <QString>
#include <QStringList>

namespace halvet {

// Narrows a retention prune to the snapshots of one plan on one computer: only snapshots made on
// `host` whose set of paths is exactly `paths` (the plan's sources) can be forgotten.
struct ForgetFilter
{
    QString host;
    QStringList paths;

    bool operator==(const ForgetFilter &) const = default;
};

} // namespace halvet
