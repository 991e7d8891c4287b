/*
 * Picks the snapshot in two passes over the list: by the plan's mark, then by its folders.
 */
#include "PlanNewestSnapshot.h"

#include "Coordinator/BackupRunOptions.h"
#include "Engine/ForgetFilter.h"
#include "Engine/PlanSnapshotTag.h"
#include "Engine/ResticEngine.h"

#include <algorithm>

namespace halvet {

std::optional<ResticSnapshot> PlanNewestSnapshot::among(const BackupPlan &plan, const QList<ResticSnapshot> &newestFirst)
{
    const QString mark = PlanSnapshotTag::of(plan.id);
    auto found = std::find_if(newestFirst.cbegin(), newestFirst.cend(), [&mark](const ResticSnapshot &snapshot) {
        return snapshot.tags && snapshot.tags->contains(mark);
    });
    // An older marked snapshot wins over a newer unmarked one; the sources are resolved only when
    // no mark was found.
    if (found == newestFirst.cend()) {
        const ForgetFilter filter = ForgetFilter::ofPlan(plan.id, BackupRunOptions::sourcesOf(plan));
        found = std::find_if(newestFirst.cbegin(), newestFirst.cend(), [&filter](const ResticSnapshot &snapshot) {
            return filter.holdsUnmarked(snapshot);
        });
    }
    if (found == newestFirst.cend())
        return std::nullopt;
    // The first match is the newest only because the caller's list is sorted that way.
    return *found;
}

} // namespace halvet
