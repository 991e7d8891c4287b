#pragma once

#include "ResticSnapshot.h"

#include <QString>
#include <QStringList>
#include <QUuid>

namespace halvet {

// Narrows a retention prune to the snapshots of one plan on one computer, those made on `host`
// that either carry `planTag` (the plan's mark, see PlanSnapshotTag), whatever paths restic
// recorded in them, or carry no plan's mark at all and hold exactly the set of paths `paths` (the
// plan's sources): the snapshots made before plans marked theirs. The two kinds are thinned each
// on their own. Without a plan tag only the second kind is the filter's.
//
// Nothing tells whose the unmarked snapshots are. With `thinsUnmarked` false another plan may have
// made them: they are not the filter's, and are only counted (ForgetPruneResult::unmarkedLeftCount).
struct ForgetFilter
{
    QString host;
    QStringList paths;
    QString planTag = {};
    bool thinsUnmarked = true;

    // A plan's retention on this computer: its mark, and its sources (resolved, see
    // BackupSourcePaths) for the snapshots made before plans marked theirs.
    static ForgetFilter ofPlan(const QUuid &planID, const QStringList &sources);

    // Whether snapshots made on `snapshotHost` of `snapshotPaths` are the filter's kind: the same
    // host and the same set of paths (restic records each path cleaned; its order and repeats do
    // not matter).
    bool holdsExactly(const QString &snapshotHost, const QStringList &snapshotPaths) const;
    // Whether a snapshot is the filter's: made on its host, and either with its plan tag or, when
    // the filter thins them, with no plan's tag and exactly its set of paths.
    bool holds(const ResticSnapshot &snapshot) const;
    // Whether a snapshot carries no plan's tag and was made on the filter's host of exactly its set
    // of paths, whether the filter thins such snapshots or not.
    bool holdsUnmarked(const ResticSnapshot &snapshot) const;

    bool operator==(const ForgetFilter &) const = default;
};

} // namespace halvet
