#pragma once

#include "ResticNode.h"

#include <QDateTime>
#include <QString>

namespace halvet {

// One version of one file, as found in one snapshot.
struct SnapshotFileVersion
{
    QString snapshotID;
    QString shortSnapshotID;
    QDateTime snapshotTime;
    ResticNode node;
    bool isModifiedFromOlder = false;

    // The snapshot's identifier, ":" and the node's path; list rows are keyed by it.
    QString id() const { return snapshotID + QLatin1Char(':') + node.path; }

    bool operator==(const SnapshotFileVersion &) const = default;
};

} // namespace halvet
