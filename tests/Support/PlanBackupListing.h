#pragma once

#include "Persistence/BackupPlan.h"

#include <QSet>
#include <QString>

namespace halvet::test {

// What one backup of a plan keeps: the plan's sources and options handed to the real restic as a
// backup run hands them (BackupRunOptions), into a fresh copy of the repository template, and
// every path restic then lists in the snapshot. Throws std::runtime_error when restic is not
// there or the backup makes no snapshot.
class PlanBackupListing
{
public:
    static QSet<QString> keptPaths(const BackupPlan &plan);
};

} // namespace halvet::test
