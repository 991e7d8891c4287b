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
    // Snapshots of exactly the filter's paths that carry no plan's mark and that the filter left
    // alone, as another plan may have made them (ForgetFilter::thinsUnmarked); neither kept nor
    // removed above.
    qint64 unmarkedLeftCount = 0;

    bool operator==(const ForgetPruneResult &) const = default;
};

} // namespace halvet
