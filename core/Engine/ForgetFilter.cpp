/*
 * Describes the snapshots of one plan made on this machine and tests a snapshot against that,
 * either by the plan's tag or, when it bears no plan mark, by host and exact paths.
 */
#include "ForgetFilter.h"

#include "PlanSnapshotTag.h"

#include <QDir>
#include <QSet>
#include <QSysInfo>

namespace halvet {

ForgetFilter ForgetFilter::ofPlan(const QUuid &planID, const QStringList &sources)
{
    ForgetFilter filter;
    filter.host = QSysInfo::machineHostName();
    filter.paths = sources;
    filter.planTag = PlanSnapshotTag::of(planID);
    return filter;
}

bool ForgetFilter::holdsExactly(const QString &snapshotHost, const QStringList &snapshotPaths) const
{
    if (snapshotHost != host)
        return false;
    // Sets make order and repeats irrelevant, and "/a/" is wanted as "/a"; the snapshot's own
    // paths are compared uncleaned.
    QSet<QString> wanted;
    for (const QString &path : paths)
        wanted.insert(QDir::cleanPath(path));
    return QSet<QString>(snapshotPaths.begin(), snapshotPaths.end()) == wanted;
}

bool ForgetFilter::holds(const ResticSnapshot &snapshot) const
{
    // An empty tag holds no snapshot, and a missing host name is compared as an empty one.
    return !planTag.isEmpty() && snapshot.hostname.value_or(QString()) == host && snapshot.tags
        && snapshot.tags->contains(planTag);
}

bool ForgetFilter::holdsUnmarked(const ResticSnapshot &snapshot) const
{
    return !PlanSnapshotTag::marks(snapshot.tags) && holdsExactly(snapshot.hostname.value_or(QString()), snapshot.paths);
}

} // namespace halvet
