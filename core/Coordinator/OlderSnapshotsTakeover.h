#pragma once

#include "Engine/RetentionPreset.h"

#include <QString>
#include <QUuid>
#include <exception>
#include <optional>

namespace halvet {

// What deleting a plan hands to another plan's retention at one location: the older snapshots of
// the other plan's folders (made before plans marked theirs), which that retention leaves alone
// only while the deleted plan also backs these folders up there (PlansSharingSources). Once it is
// gone, the other plan's next run there thins them by its preset.
struct OlderSnapshotsTakeover
{
    QUuid planID;
    QString planName;
    RetentionPreset preset = RetentionPreset::keepAll;
    QUuid locationID;
    QString locationName;
    // How many there are now; none when the location's snapshots could not be listed (`failure`).
    std::optional<qint64> snapshotCount;
    std::exception_ptr failure;
};

} // namespace halvet
