#pragma once

#include "ResticSnapshot.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace halvet {

// The tag that marks every snapshot a plan's backup writes, beside the plan's own tags:
// "halvet-plan:" and the plan's identifier without braces. A plan's automatic retention goes by
// it, as the paths restic records change with the sources that exist at the time. It holds no
// comma, which restic's tag options read as a separator.
struct PlanSnapshotTag
{
    static QString of(const QUuid &planID);
    // Whether a snapshot's tag is some plan's mark.
    static bool isPlanTag(const QString &tag);
    // Whether any of a snapshot's tags is some plan's mark (restic leaves out the tags of a
    // snapshot that has none).
    static bool marks(const std::optional<QStringList> &tags);
    // The plan whose mark the tag is; none for any other tag.
    static std::optional<QUuid> planOf(const QString &tag);
    // The newest snapshot each plan marked, by plan id, of snapshots listed newest first.
    static QHash<QUuid, QString> newestByPlan(const QList<ResticSnapshot> &newestFirst);
    // Of newestByPlan(), the plans `recorded` holds nothing for.
    static QHash<QUuid, QString> unrecorded(const QHash<QUuid, QString> &recorded, const QList<ResticSnapshot> &newestFirst);
};

} // namespace halvet
