#pragma once

#include "Persistence/BackupPlan.h"
#include "Persistence/PersistedWorkspaceState.h"
#include "Persistence/RepositoryProfile.h"

#include <QList>
#include <QStringList>

namespace halvet {

// The workspace's other plans that back up every one of `sources` (a plan's, resolved) to the
// location, their destination paused or not: restic records only the sources that exist, so any
// of them may have made a snapshot of exactly these folders. A destination counts when it is the
// same repository as the location (SameRepositoryPlace), and when that cannot be told. While
// there is one, the plan's retention leaves the older (unmarked) snapshots of its folders alone.
//
// Reads the file system (links, real paths): never on the GUI thread.
struct PlansSharingSources
{
    static QList<BackupPlan> of(const PersistedWorkspaceState &workspace, const BackupPlan &plan,
                                const QStringList &sources, const RepositoryProfile &location);
    static QStringList names(const QList<BackupPlan> &plans);
};

} // namespace halvet
