#pragma once

#include "Engine/BackupOptions.h"
#include "Engine/BackupSourcePaths.h"
#include "Engine/RefusedRule.h"
#include "Engine/SourceWalkNames.h"
#include "Persistence/BackupPlan.h"

#include <QList>
#include <QStringList>

namespace halvet {

// What a backup run of a plan hands restic at each of its destinations. The run asks it of the
// disk; a screen where a plan is written asks it with its path cache's answers, so that what it
// says of the rules is what the run will meet.
class BackupRunOptions
{
public:
    // The sources restic reads: the plan's, a source that is a link read where it leads
    // (BackupSourcePaths::resolveAll()). Reads the file system unless the probes stand in for it.
    static QStringList sourcesOf(const BackupPlan &plan, const BackupSourcePaths::Probe &resolve = {},
                                 const SourceWalkNames::RealPath &realPath = {});

    // The plan's options, with the plan's mark beside the plan's own tags (the plan's retention
    // goes by it), and those of `repositoryFolders` (the workspace's local repositories) that lie
    // inside a source left out, so that no backup stores a repository: not one it writes to, not
    // that of a destination paused for now, not another plan's. Reads the file system unless
    // `realPath` stands in for it.
    static BackupOptions of(const BackupPlan &plan, const QStringList &sources, const QStringList &repositoryFolders,
                            const SourceWalkNames::RealPath &realPath = {});
    // The plan's own rules, each once in their stored order, that the run of `sources` could not
    // hand restic: those restic refuses as written, one whose pattern in the run is longer than
    // an argument may be, and the rule at which the run's patterns together pass what restic's
    // command line may hold beside the rest of the run's arguments and environment.
    static QList<RefusedRule> refusedRules(const BackupPlan &plan, const QStringList &sources,
                                           const QStringList &repositoryFolders,
                                           const SourceWalkNames::RealPath &realPath = {});

    // What a run's command line holds besides its sources, tags and exclusion patterns, at most:
    // restic's path and switches, and the variables the run sets beside the inherited environment.
    static constexpr qsizetype otherCommandLineBytes = 16 * 1024;
};

} // namespace halvet
