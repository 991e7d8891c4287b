/*
 * Writes and reads the tag that ties a snapshot to a plan. of() builds it from a shared prefix,
 * isPlanTag() looks at that prefix alone, and planOf() also parses the identifier. newestByPlan()
 * and unrecorded() build on planOf() to find each plan's latest snapshot in a list.
 */
#include "PlanSnapshotTag.h"

#include <algorithm>

namespace halvet {

namespace {

QLatin1String prefix()
{
    return QLatin1String("halvet-plan:");
}

} // namespace

QString PlanSnapshotTag::of(const QUuid &planID)
{
    return prefix() + planID.toString(QUuid::WithoutBraces);
}

bool PlanSnapshotTag::isPlanTag(const QString &tag)
{
    return tag.startsWith(prefix());
}

bool PlanSnapshotTag::marks(const std::optional<QStringList> &tags)
{
    return tags && std::any_of(tags->begin(), tags->end(), isPlanTag);
}

std::optional<QUuid> PlanSnapshotTag::planOf(const QString &tag)
{
    if (!isPlanTag(tag))
        return std::nullopt;
    // Text that is no identifier parses to a null QUuid, so "halvet-plan:abc" passes isPlanTag()
    // yet names no plan.
    const QUuid planID(QStringView(tag).mid(prefix().size()));
    return planID.isNull() ? std::nullopt : std::optional(planID);
}

QHash<QUuid, QString> PlanSnapshotTag::newestByPlan(const QList<ResticSnapshot> &newestFirst)
{
    QHash<QUuid, QString> newest;
    for (const ResticSnapshot &snapshot : newestFirst) {
        for (const QString &tag : snapshot.tags.value_or(QStringList())) {
            // The first snapshot seen for a plan wins, so the result is the newest only if the
            // caller's list is sorted newest first. A snapshot with the marks of two plans is
            // entered for both.
            if (const std::optional<QUuid> planID = planOf(tag); planID && !newest.contains(*planID))
                newest.insert(*planID, snapshot.id);
        }
    }
    return newest;
}

QHash<QUuid, QString> PlanSnapshotTag::unrecorded(const QHash<QUuid, QString> &recorded,
                                                  const QList<ResticSnapshot> &newestFirst)
{
    QHash<QUuid, QString> missing;
    const QHash<QUuid, QString> newest = newestByPlan(newestFirst);
    for (auto entry = newest.cbegin(); entry != newest.cend(); ++entry) {
        // Only the key matters: a plan recorded with an older snapshot id is not reported.
        if (!recorded.contains(entry.key()))
            missing.insert(entry.key(), entry.value());
    }
    return missing;
}

} // namespace halvet
