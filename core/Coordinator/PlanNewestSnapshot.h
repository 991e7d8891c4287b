#pragma once

#include "Engine/ResticSnapshot.h"
#include "Persistence/BackupPlan.h"

#include <QList>
#include <optional>

namespace halvet {

// A plan's newest snapshot among a location's, listed newest first: the newest it marked as its
// own (PlanSnapshotTag); without one, the newest this computer made of exactly its sources before
// plans marked theirs (ForgetFilter::holdsUnmarked), which the plan's retention leaves alone but
// which hold what it backs up. None when neither is there: another plan's snapshot of other
// folders is never the plan's.
//
// Resolves the plan's sources (links): never on the GUI thread.
struct PlanNewestSnapshot
{
    static std::optional<ResticSnapshot> among(const BackupPlan &plan, const QList<ResticSnapshot> &newestFirst);
};

} // namespace halvet
