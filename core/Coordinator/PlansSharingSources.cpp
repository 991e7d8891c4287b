/*
 * Finds the other plans that share a location by comparing their destinations first, and resolves
 * a plan's sources only when one of them matches.
 */
#include "PlansSharingSources.h"

#include "Coordinator/BackupRunOptions.h"
#include "Persistence/SameRepositoryPlace.h"

#include <QSet>

#include <algorithm>

namespace halvet {

QList<BackupPlan> PlansSharingSources::of(const PersistedWorkspaceState &workspace, const BackupPlan &plan,
                                          const QStringList &sources, const RepositoryProfile &location)
{
    const auto isLocation = [&](const QUuid &id) {
        // Matching by identifier first makes the location count even when the workspace has no
        // record of it.
        if (id == location.id)
            return true;
        const auto destination = std::find_if(workspace.repositories.cbegin(), workspace.repositories.cend(),
                                              [&](const RepositoryProfile &record) { return record.id == id; });
        // An undecided comparison counts as the same place, but an identifier without a record
        // does not.
        return destination != workspace.repositories.cend()
            && SameRepositoryPlace::of(*destination, location).value_or(true);
    };
    const QSet<QString> wanted(sources.begin(), sources.end());
    QList<BackupPlan> sharing;
    for (const BackupPlan &other : workspace.plans) {
        if (other.id == plan.id || std::none_of(other.destinationIDs.begin(), other.destinationIDs.end(), isLocation))
            continue;
        const QStringList backedUp = BackupRunOptions::sourcesOf(other);
        // Order and duplicates do not matter: for wanted /a and /b, a plan of /a, /b and /c is
        // included, one of /a alone is not.
        if (QSet<QString>(backedUp.begin(), backedUp.end()).contains(wanted))
            sharing.append(other);
    }
    return sharing;
}

QStringList PlansSharingSources::names(const QList<BackupPlan> &plans)
{
    QStringList names;
    for (const BackupPlan &plan : plans)
        names.append(plan.name);
    return names;
}

} // namespace halvet
