#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace halvet {

// Narrows a retention prune to the snapshots of one plan on one computer: only snapshots made on
// `host` whose set of paths is exactly `paths` (the plan's sources) can be forgotten. With
// `snapshotID` (a snapshot the plan's run just wrote) the set of paths is the one restic recorded
// in that snapshot, which lacks the sources that did not exist at the time; `paths` then only
// stand in when the repository holds no such snapshot of `host`.
struct ForgetFilter
{
    QString host;
    QStringList paths;
    std::optional<QString> snapshotID = std::nullopt;

    bool operator==(const ForgetFilter &) const = default;
};

} // namespace halvet
