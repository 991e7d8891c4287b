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

} // namespace halvet
