#pragma once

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
};

} // namespace halvet
