#pragma once

#include "ResticSnapshot.h"

#include <QString>
#include <QStringList>
#include <QUuid>

namespace halvet {

// Narrows a retention prune to the snapshots of one plan on one computer: those made on `host`
// that carry `planTag` (the plan's mark, see PlanSnapshotTag), whatever paths restic recorded in
// them. A snapshot that carries no plan's mark (made by restic itself, by another program, on
// another computer, or before plans marked theirs) is never the filter's: nothing tells whose it
// is, and only a prune of the whole location reaches it. Without a plan tag nothing is the
// filter's.
//
// `paths` (the plan's sources) only tell which of the unmarked snapshots hold exactly what the
// plan backs up (holdsUnmarked), for choosing one to show; the retention never forgets them.
struct ForgetFilter
{
    QString host;
    QStringList paths;
    QString planTag = {};

    // A plan's retention on this computer: its mark, and its sources (resolved, see
    // BackupSourcePaths) for telling its folders' snapshots made before plans marked theirs.
    static ForgetFilter ofPlan(const QUuid &planID, const QStringList &sources);

    // Whether snapshots made on `snapshotHost` of `snapshotPaths` are the filter's kind: the same
    // host and the same set of paths (restic records each path cleaned; its order and repeats do
    // not matter).
    bool holdsExactly(const QString &snapshotHost, const QStringList &snapshotPaths) const;
    // Whether a snapshot is the filter's: made on its host with its plan tag.
    bool holds(const ResticSnapshot &snapshot) const;
    // Whether a snapshot carries no plan's tag and was made on the filter's host of exactly its set
    // of paths (never one the filter holds).
    bool holdsUnmarked(const ResticSnapshot &snapshot) const;

    bool operator==(const ForgetFilter &) const = default;
};

} // namespace halvet
