#include "ForgetFilter.h"

#include "PlanSnapshotTag.h"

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

} // namespace halvet
