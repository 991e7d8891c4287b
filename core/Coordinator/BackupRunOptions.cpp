/*
 * Builds the source list and the restic options for a run of a plan. The caller passes the sources
 * into BackupRunOptions::of, so the options and the exclusion patterns are worked out from the
 * same list.
 */
#include "Coordinator/BackupRunOptions.h"

#include "Engine/BackupSourcePaths.h"
#include "Engine/NestedRepositoryFolders.h"
#include "Engine/PlanSnapshotTag.h"

namespace halvet {

namespace {
// restic's progress lines per second while a run shows its progress.
constexpr int kProgressLinesPerSecond = 8;
} // namespace

QStringList BackupRunOptions::sourcesOf(const BackupPlan &plan)
{
    return BackupSourcePaths::resolveAll(plan.sourcePaths);
}

BackupOptions BackupRunOptions::of(const BackupPlan &plan, const QStringList &sources, const QStringList &repositoryFolders)
{
    BackupOptions options = plan.toBackupOptions(kProgressLinesPerSecond, sources);
    options.tags.append(PlanSnapshotTag::of(plan.id));
    // Added to the list, so whatever excludes toBackupOptions set stay in place.
    options.excludes += NestedRepositoryFolders::exclusionPatterns(sources, repositoryFolders);
    return options;
}

} // namespace halvet
