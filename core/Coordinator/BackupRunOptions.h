#pragma once

#include "Engine/BackupOptions.h"
#include "Persistence/BackupPlan.h"

#include <QStringList>

namespace halvet {

// What a backup run of a plan hands restic at each of its destinations.
class BackupRunOptions
{
public:
    // The sources restic reads: the plan's, a source that is a link read where it leads
    // (BackupSourcePaths). Reads the file system.
    static QStringList sourcesOf(const BackupPlan &plan);

    // The plan's options, with the plan's mark beside the plan's own tags (the plan's retention
    // goes by it), and those of `repositoryFolders` (the workspace's local repositories) that lie
    // inside a source left out, so that no backup stores a repository: not one it writes to, not
    // that of a destination paused for now, not another plan's. Reads the file system.
    static BackupOptions of(const BackupPlan &plan, const QStringList &sources, const QStringList &repositoryFolders);
};

} // namespace halvet
