#pragma once

#include "Persistence/DestinationOutcome.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

namespace halvet {

// A backup that began and never ended: Halvet stopped (it was killed, or the computer went off)
// while it ran. Found once, at the next start. Equal when all fields are equal.
struct InterruptedBackup
{
    QUuid planID;
    QString planName;
    QUuid locationID;
    QString locationName;
    // When the cut-off backup began.
    QDateTime startedAt;

    // What such a backup's location keeps as its failure.
    static QString outcomeMessage() { return DestinationOutcome::cutOffMessage(); }

    bool operator==(const InterruptedBackup &) const = default;
};

} // namespace halvet
