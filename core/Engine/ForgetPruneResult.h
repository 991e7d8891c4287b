/*
 * Holds a retention run's outcome as a plain value compared field by field; a default one keeps
 * all, counts zero and has an invalid completion time.
 */
#pragma once

#include "Engine/RetentionPreset.h"

#include <QDateTime>
#include <QString>

namespace halvet {

// The outcome of BackupEngine::forgetAndPrune().
struct ForgetPruneResult
{
    RetentionPreset preset = RetentionPreset::keepAll;
    qint64 keptSnapshotsCount = 0;
    qint64 removedSnapshotsCount = 0;
    QDateTime completedAt;
    QString outputSummary;

    bool operator==(const ForgetPruneResult &) const = default;
};

} // namespace halvet
